// The real programs on the desktop back end, under Qt's offscreen platform: the desktop player
// acts on the real widgets and writes what they show. The journeys are those of the scripted
// tests; here they check what the widgets show, where they are, and what reaches the kits.
#include <Message.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "TestSupport.h"

namespace {

using test::ProcessResult;

// Runs the built programs as separate processes and checks the transcript they leave, along with
// the files, attributes and settings they write. A test gives DesktopJourney::run a list of script
// steps; run writes them to a file, starts the program with its environment pointing there and
// keeps the transcript. last_picture turns that text into a Picture of Widgets with their Boxes,
// which expect_above and expect_row compare by position, while has_line looks for exact lines.
// Runs of one journey share its settings and files folders, so a later run sees what an earlier
// one stored.
struct Box {
    // Both edges belong to the box: left 100 and right 799 make a width of 700. The defaults, 0
    // and -1, make an empty box of width 0.
    int left = 0, top = 0, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// One widget line of a picture in the transcript.
struct Widget {
    std::string kind;
    std::string name; // the first quoted text: a label, or a string view's text
    // The line without its indentation, kept whole so that tests can search it for marks such as
    // "focus" or "default".
    std::string line;
    Box frame; // in the window
};

struct Picture {
    Box frame; // of the window, on screen (only from a "show" line)
    std::vector<Widget> widgets;
    // An empty name matches any name. nth counts from 1 and goes down only on a widget that
    // matches kind and name, since && stops before --nth otherwise: with nth 3, two matches are
    // passed over and the third is returned. The pointer leads into widgets, so it lasts only as
    // long as this Picture.
    const Widget* find(const std::string& kind, const std::string& name = "", int nth = 1) const
    {
        for (const Widget& widget : widgets) {
            if (widget.kind == kind && (name.empty() || widget.name == name) && --nth == 0)
                return &widget;
        }
        return nullptr;
    }
};

Box parse_box(const std::string& text)
{
    // Takes the first "(left,top)-(right,bottom)" in the text, negative numbers included. Text
    // without one gives the empty default box.
    Box box;
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(\((-?\d+),(-?\d+)\)-\((-?\d+),(-?\d+)\))")))
        box = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    return box;
}

// The last picture of a window: its "show" block, or a later "tree" or "layout" block.
Picture last_picture(const std::string& transcript, const std::string& title)
{
    Picture picture;
    std::istringstream in(transcript);
    std::string line;
    bool inside = false;
    std::string quoted = "\"" + title + "\"";
    while (std::getline(in, line)) {
        // A "show" line goes on after the title, with the frame, so only its start is compared;
        // "tree" and "layout" lines must match whole. The closing quote in quoted keeps a longer
        // title from matching.
        bool header = line.rfind("show " + quoted, 0) == 0 || line == "tree " + quoted ||
                      line == "layout " + quoted;
        if (header) {
            inside = true;
            // A new header drops the widgets gathered so far, which is how the last picture wins.
            // "tree" and "layout" lines tell no frame, so the known one is saved before the reset
            // and put back.
            Box frame = picture.frame;
            picture = Picture();
            picture.frame = line.rfind("show", 0) == 0 ? parse_box(line) : frame;
            continue;
        }
        // A later move or resize changes the frame but keeps the widgets. The line then falls
        // through to the next test, which ends the block because it is not indented.
        if (line.rfind("frame " + quoted + " ", 0) == 0)
            picture.frame = parse_box(line);
        // Widget lines are indented by two spaces; anything else ends the block. Indented lines
        // under another window's header are then skipped until this title comes up again.
        if (!inside || line.rfind("  ", 0) != 0) {
            inside = false;
            continue;
        }
        Widget widget;
        widget.line = line.substr(line.find_first_not_of(' '));
        widget.kind = widget.line.substr(0, widget.line.find(' '));
        size_t open = widget.line.find('"');
        if (open != std::string::npos)
            widget.name = widget.line.substr(open + 1, widget.line.find('"', open + 1) - open - 1);
        // The frame follows the last '@', so an '@' inside a quoted text earlier in the line does
        // no harm. Each widget line must have one: substr throws when rfind finds nothing.
        widget.frame = parse_box(widget.line.substr(widget.line.rfind('@')));
        picture.widgets.push_back(widget);
    }
    return picture;
}

bool has_line(const std::string& transcript, const std::string& line)
{
    // The added newline lets the first line match like the others. The match needs a newline at
    // the end as well, so part of a line does not count.
    return ("\n" + transcript).find("\n" + line + "\n") != std::string::npos;
}

// A run of a real program with its own settings directory and files folder.
class DesktopJourney {
public:
    DesktopJourney()
    {
        mkdir(settings().c_str(), 0700);
        mkdir(files().c_str(), 0700);
    }
    std::string settings() const { return fDir / "settings"; }
    std::string files() const { return fDir / "files"; }
    std::string file(const std::string& name) const { return files() + "/" + name; }
    // Only a path: the constructor does not make this folder, so a test that puts commands there
    // before a run has to create it.
    std::string commands() const { return settings() + "/Ovelsted-Kestrune"; }

    ProcessResult run(const std::vector<std::string>& argv, const std::vector<std::string>& script,
                      const std::string& timeout = "20", std::string settings = "")
    {
        // Numbers the files from 1, so a second run gets script2 and transcript2 and leaves those
        // of the first alone.
        std::string number = std::to_string(++fRuns);
        std::string scriptFile = fDir / ("script" + number);
        std::string transcriptFile = fDir / ("transcript" + number);
        std::string text;
        for (const std::string& line : script)
            text += line + "\n";
        test::write_file(scriptFile, text);
        // Created empty, so there is a file to read back even when the program writes nothing.
        test::write_file(transcriptFile, "");
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" +
                                            (settings.empty() ? this->settings() : settings),
                                        "UI_SCRIPT=",
                                        "UI_DESKTOP_SCRIPT=" + scriptFile,
                                        "UI_TRANSCRIPT=" + transcriptFile,
                                        "UI_TIMEOUT=" + timeout,
                                        "QT_QPA_PLATFORM=offscreen",
                                        sanitizer_options("TSAN_OPTIONS", "tsan.supp")};
        ProcessResult result = test::run_process(argv, env, files());
        transcript = test::read_file(transcriptFile);
        return result;
    }

    static std::string sanitizer_options(const char* name, const char* file)
    {
        // Options already set in the caller's environment are kept in front, joined with a colon:
        // "a=1" becomes "a=1:suppressions=" and the path.
        const char* old = getenv(name);
        std::string options = old != nullptr ? std::string(old) + ":" : "";
        return std::string(name) + "=" + options + "suppressions=" + KIT_SUPPRESSIONS + "/" + file;
    }

    // Replaced by every run, so a test that runs the same journey again must copy what it still
    // needs.
    std::string transcript;

private:
    test::TempDir fDir;
    int fRuns = 0;
};

std::string program(const std::string& name) { return test::build_dir() + "/bin/" + name; }

// Rows in the order given, top to bottom, none overlapping the next.
void expect_above(const std::vector<const Widget*>& column)
{
    // Written as i + 1 < size because size() - 1 would wrap around for an empty list. The
    // assertions on null return from this helper only; the calling test goes on with the failure
    // recorded.
    for (size_t i = 0; i + 1 < column.size(); i++) {
        ASSERT_NE(column[i], nullptr);
        ASSERT_NE(column[i + 1], nullptr);
        EXPECT_LT(column[i]->frame.bottom, column[i + 1]->frame.top)
            << column[i]->line << "\nabove\n"
            << column[i + 1]->line;
    }
}

// Side by side in the order given, on one middle line.
void expect_row(const std::vector<const Widget*>& row)
{
    for (size_t i = 0; i + 1 < row.size(); i++) {
        ASSERT_NE(row[i], nullptr);
        ASSERT_NE(row[i + 1], nullptr);
        EXPECT_LT(row[i]->frame.right, row[i + 1]->frame.left) << row[i]->line << "\nleft of\n"
                                                               << row[i + 1]->line;
        // Top plus bottom is twice the middle, which avoids halves. A difference of 1 is allowed
        // for odd and even heights: 10 to 33 gives 43, 10 to 34 gives 44, and the two still count
        // as level.
        EXPECT_LE(std::abs(row[i]->frame.top + row[i]->frame.bottom - row[i + 1]->frame.top -
                           row[i + 1]->frame.bottom),
                  1)
            << row[i]->line << "\nbeside\n"
            << row[i + 1]->line;
    }
}

// The trailing spaces are part of the window's title, and titles are matched exactly, so they must
// stay.
const char kSaveAs[] = "Save As...       ";

TEST(DesktopEditor, WidgetsStandAsTheTreeSaysAndFollowAWiderWindow)
{
    DesktopJourney journey;
    ProcessResult result =
        journey.run({program("Kestrune")},
                    {"window \"Kestrune\"", "resize \"Kestrune\" 699 120", "close \"Kestrune\""});
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    std::string transcript = journey.transcript;

    // Cuts the transcript before the resize step, so this is the window as first shown; the whole
    // transcript, used below, gives it after the resize.
    Picture shown = last_picture(transcript.substr(0, transcript.find("> resize")), "Kestrune");
    EXPECT_EQ(shown.frame.left, 100) << transcript;
    EXPECT_EQ(shown.frame.top, 100);
    const Widget* popup = shown.find("menufield", "Commands");
    const Widget* field = shown.find("textfield");
    const Widget* about = shown.find("button", "About");
    const Widget* remove = shown.find("button", "Delete");
    const Widget* save = shown.find("button", "Save");
    expect_above({popup, field, save});
    expect_row({about, remove, save});
    EXPECT_EQ(shown.find("button", "Run"), nullptr) << "the application's editor has no Run";
    ASSERT_NE(field, nullptr);
    EXPECT_NE(field->line.find(" focus"), std::string::npos) << "the field takes typing at once";
    EXPECT_EQ(transcript.find(" default"), std::string::npos) << "a_win has no default button";
    EXPECT_NE(popup->line.find("= \"New\" items: \"New\" ---"), std::string::npos) << popup->line;

    // Wider and taller: the field grows with the window, the buttons share the row.
    Picture wide = last_picture(transcript, "Kestrune");
    // The step asks for 699 and the window comes out 700 wide, because resize takes right minus
    // left while width() counts both edges.
    EXPECT_EQ(wide.frame.width(), 700) << transcript;
    const Widget* wideField = wide.find("textfield");
    ASSERT_NE(wideField, nullptr);
    // The field takes up exactly what the window gained, so the margins beside it stay the same.
    EXPECT_EQ(wideField->frame.width() - field->frame.width(),
              wide.frame.width() - shown.frame.width());
    const Widget* wideAbout = wide.find("button", "About");
    const Widget* wideSave = wide.find("button", "Save");
    ASSERT_TRUE(wideAbout && wideSave);
    // Sharing the row's width among the buttons may leave a pixel over, hence the tolerance of 1.
    EXPECT_LE(std::abs(wideAbout->frame.width() - wideSave->frame.width()), 1)
        << wideAbout->line << "\n"
        << wideSave->line;
    EXPECT_EQ(wideSave->frame.right, wideField->frame.right);
    EXPECT_TRUE(has_line(transcript, "hide \"Kestrune\""));
}

TEST(DesktopEditor, SaveAsIsModalTakesTheNameWithEnterAndMarksTheNewCommand)
{
    DesktopJourney journey;
    ProcessResult result =
        journey.run({program("Kestrune")},
                    {"type \"Kestrune\" #1 \"ls -l | wc\"", "press \"Kestrune\" \"Save\"",
                     std::string("window \"") + kSaveAs + "\"",
                     std::string("type \"") + kSaveAs + "\" #1 \"count\"",
                     std::string("enter \"") + kSaveAs + "\"",
                     std::string("gone \"") + kSaveAs + "\"", "close \"Kestrune\""});
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    const std::string& transcript = journey.transcript;
    // The name typed in the dialog becomes the file's name, and the file holds the command's text
    // with no newline added.
    EXPECT_EQ(test::read_file(journey.commands() + "/count"), "ls -l | wc");
    EXPECT_NE(transcript.find(std::string("show \"") + kSaveAs + "\" (100,100)-("),
              std::string::npos)
        << transcript;
    Picture dialog = last_picture(transcript, kSaveAs);
    ASSERT_NE(dialog.find("button", "Save"), nullptr) << transcript;
    EXPECT_NE(dialog.find("button", "Save")->line.find("default"), std::string::npos);
    EXPECT_NE(dialog.find("textfield")->line.find("focus"), std::string::npos);
    expect_row({dialog.find("button", "Cancel"), dialog.find("button", "Save")});
    std::string showLine = transcript.substr(transcript.find(std::string("show \"") + kSaveAs));
    // Looks at the "show" line alone, so a " modal" further down cannot satisfy the check.
    EXPECT_NE(showLine.substr(0, showLine.find('\n')).find(" modal"), std::string::npos);
    EXPECT_TRUE(has_line(transcript, "items \"Kestrune\" \"Commands\": \"New\" --- \"count\""))
        << transcript;
    // Positions count from 1 and include the separator: "New" is 1, the line is 2, "count" is 3.
    EXPECT_TRUE(has_line(transcript, "mark \"Kestrune\" \"Commands\" \"count\" #3"));

    // While the dialog is open, a click on the editor does not get through.
    DesktopJourney blocked;
    // The last step is expected to fail, so the timeout is 1 instead of the usual 20 to keep the
    // wait short. This journey has its own transcript, and the reference taken above stays valid.
    result = blocked.run({program("Kestrune")},
                         {"press \"Kestrune\" \"Save\"", std::string("window \"") + kSaveAs + "\"",
                          "press \"Kestrune\" \"About\""},
                         "1");
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(
        result.err.find(std::string("takes no input while the window \"") + kSaveAs + "\" is open"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(blocked.transcript.find("alert"), std::string::npos) << blocked.transcript;
}

TEST(DesktopEditor, AnAlertOfTheApplicationThreadComesBeforeItsWindow)
{
    // No settings directory (a file is in its place): the editor's constructor, on the
    // application's thread, raises the folder alert before the window is shown.
    DesktopJourney journey;
    test::write_file(journey.settings() + "/not-a-directory", "");
    ProcessResult result = journey.run(
        {program("Kestrune")}, {"alert \"Oh shit\"", "window \"Kestrune\"", "close \"Kestrune\""},
        "20", journey.settings() + "/not-a-directory");
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    // The transcript writes a line break inside a text as a backslash and an n, hence the doubled
    // backslashes; the button labels follow in brackets.
    const char* alert =
        "alert \"Kestrune:\\n\\nSerious Error!\\nYou've got no ~/config/settings directory.\\n"
        "Kestrune can not continue.\" [Oh shit]";
    size_t alertAt = journey.transcript.find(alert);
    ASSERT_NE(alertAt, std::string::npos) << journey.transcript;
    EXPECT_LT(alertAt, journey.transcript.find("show \"Kestrune\""));
    EXPECT_EQ(journey.transcript.find("alert title"), std::string::npos) << "alerts have no title";
}

TEST(DesktopAddOn, TheMenuRunsAChoiceDismissesAndOpensTheEditor)
{
    DesktopJourney journey;
    mkdir(journey.commands().c_str(), 0700);
    // The placeholder is replaced by the quoted names of the selection: with x selected the shell
    // gets touch marked-"x" and creates marked-x, the file that shows whether the command ran.
    test::write_file(journey.commands() + "/mark", "touch marked-$$$filenamelist$$$");
    test::write_file(journey.file("x"), "");
    std::vector<std::string> argv = {program("run-addon"), program("Kestrune"), "x"};

    struct Case {
        const char* action;
        bool runs;
    };
    for (const Case& c : {Case{"dismiss", false}, Case{"menu \"mark\"", true}}) {
        SCOPED_TRACE(c.action);
        // Removes what an earlier round may have left, so the file can only come from this run.
        unlink(journey.file("marked-x").c_str());
        ProcessResult result = journey.run(argv, {c.action});
        ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
        EXPECT_TRUE(has_line(journey.transcript,
                             "menu \"file templates\" at (100,100): \"mark\" --- \"Edit…\""))
            << journey.transcript;
        EXPECT_EQ(test::exists(journey.file("marked-x")), c.runs);
    }

    // The "mark" round above created the file; without this the last check would pass even if Run
    // did nothing.
    unlink(journey.file("marked-x").c_str());
    ProcessResult result =
        journey.run(argv, {"menu \"Edit…\"", "choose \"Kestrune\" \"Commands\" \"mark\"",
                           "press \"Kestrune\" \"Preview\"", "alert \"Ok\"", "enter \"Kestrune\"",
                           "close \"Kestrune\""});
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    const std::string& transcript = journey.transcript;
    Picture editor = last_picture(transcript, "Kestrune");
    const Widget* run = editor.find("button", "Run");
    ASSERT_NE(run, nullptr) << transcript;
    EXPECT_NE(run->line.find("default"), std::string::npos);
    expect_row({editor.find("button", "About"), editor.find("button", "Delete"),
                editor.find("button", "Save"), editor.find("button", "Preview"), run});
    EXPECT_TRUE(has_line(transcript, "mark \"Kestrune\" \"Commands\" \"mark\" #3")) << transcript;
    EXPECT_TRUE(has_line(transcript, "text \"Kestrune\" #1 \"touch marked-$$$filenamelist$$$\""));
    EXPECT_TRUE(has_line(transcript, "alert \"This is how the command will look, if run:\\n"
                                     "touch marked-\\\"x\\\"\" [Ok]"));
    EXPECT_TRUE(test::exists(journey.file("marked-x"))) << "Enter pressed Run";
}

TEST(DesktopSolvane, TheWindowIsTitledWithItsFileAndRemembersWhereItWas)
{
    DesktopJourney journey;
    // The program stores its command in its own executable, so the test edits a copy and the built
    // file keeps its state. The copy's new name is what the title must show.
    std::string image = journey.file("Tidy up");
    ProcessResult copied = test::run_process({"/bin/cp", "-a", program("Solvane"), image});
    ASSERT_EQ(copied.status, 0) << copied.err;
    // There is no close step: Save closes the window, and that ends the program with status 0.
    ProcessResult result =
        journey.run({image}, {"window \"Tidy up\"", "type \"Tidy up\" #1 \"rm -f *.o\"",
                              "move \"Tidy up\" 300 200", "press \"Tidy up\" \"Save\""});
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    std::string transcript = journey.transcript;
    Picture shown = last_picture(transcript, "Tidy up");
    const Widget* caption = shown.find("string", "Command");
    const Widget* field = shown.find("textfield");
    const Widget* about = shown.find("button", "About");
    const Widget* save = shown.find("button", "Save");
    expect_above({caption, field, save});
    // The first string is the caption "Command", so the second to fourth are those in the row with
    // the buttons.
    expect_row({shown.find("string", "", 2), shown.find("string", "", 3),
                shown.find("string", "", 4), about, save});
    ASSERT_NE(shown.find("border", "Command"), nullptr);
    const Box& border = shown.find("border", "Command")->frame;
    EXPECT_TRUE(border.left < caption->frame.left && field->frame.right < border.right &&
                border.top < caption->frame.top && field->frame.bottom < border.bottom)
        << "the border is around the label and the field";
    EXPECT_NE(save->line.find("default"), std::string::npos);
    // The right and bottom edges are inclusive, hence the - 1: a window 400 wide moved to 300 ends
    // at 699. The move must leave the size alone.
    EXPECT_TRUE(has_line(transcript, "frame \"Tidy up\" (300,200)-(" +
                                         std::to_string(300 + shown.frame.width() - 1) + "," +
                                         std::to_string(200 + shown.frame.height() - 1) + ")"))
        << transcript;
    EXPECT_EQ(test::stored_position(journey.settings() + "/Ovelsted-Solvane"), "(300,200)")
        << "the content area's corner is what is stored";

    std::string attribute;
    attribute.resize(64);
    ssize_t size = getxattr(image.c_str(), "user.sv:command", attribute.data(), attribute.size());
    // getxattr answers -1 on failure, a value longer than the 64 bytes included, and this stops
    // the test then too.
    ASSERT_GT(size, 4);
    // Four bytes stand before the text in the stored value, so the 9 characters of the command
    // make a size of 13, and the comparison starts at 4.
    EXPECT_EQ(attribute.substr(4, static_cast<size_t>(size) - 4), "rm -f *.o");

    // The same journey again, so the program finds the position stored by the first run and must
    // open there.
    result = journey.run({image}, {"close \"Tidy up\""});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(journey.transcript.find("show \"Tidy up\" (300,200)-("), std::string::npos)
        << journey.transcript;
}

} // namespace
