// The journeys of the real programs that every back end with a scripted user plays, written
// once and built once per back end (KIT_JOURNEY_DESKTOP, KIT_JOURNEY_TERMINAL): on the scripted
// display; on the desktop under Qt's offscreen platform, where the desktop's player acts on the
// real widgets; and on a terminal, where the terminal's player types the keys. All check what
// the user saw and what became of it; where the desktop's transcript tells where each widget
// stands, they check that too.
#include <Message.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "Journey.h"

namespace {

using test::Journey;
using test::ProcessResult;

#if defined(KIT_JOURNEY_DESKTOP)
constexpr test::Backend kBackend = test::Backend::Desktop;
#elif defined(KIT_JOURNEY_TERMINAL)
constexpr test::Backend kBackend = test::Backend::Terminal;
#else
constexpr test::Backend kBackend = test::Backend::Scripted;
#endif
// Whether the transcript is of the real widgets (the desktop's): with their frames, and a
// modal window marked so.
constexpr bool kWidgets = kBackend == test::Backend::Desktop;
// Whether the user can move and resize a window. On a terminal a window stands where the
// program puts it, at the size it gives it (docs/terminal.md): there the journeys leave out
// those steps and what they would show.
constexpr bool kWindowsMove = kBackend != test::Backend::Terminal;

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// One widget line of a picture in the transcript.
struct Widget {
    std::string kind;
    std::string name; // the first quoted text: a label, or a string view's text
    std::string line;
    int order = 0; // in the picture, in tree order
    Box frame;     // in the window (the desktop's transcript only)
};

struct Picture {
    Box frame; // of the window, on screen (only from a "show" line)
    std::vector<Widget> widgets;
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
        bool header = line.rfind("show " + quoted, 0) == 0 || line == "tree " + quoted ||
                      line == "layout " + quoted;
        if (header) {
            inside = true;
            Box frame = picture.frame;
            picture = Picture();
            picture.frame = line.rfind("show", 0) == 0 ? parse_box(line) : frame;
            continue;
        }
        if (line.rfind("frame " + quoted + " ", 0) == 0)
            picture.frame = parse_box(line);
        if (!inside || line.rfind("  ", 0) != 0) {
            inside = false;
            continue;
        }
        Widget widget;
        widget.line = line.substr(line.find_first_not_of(' '));
        widget.kind = widget.line.substr(0, widget.line.find(' '));
        widget.order = static_cast<int>(picture.widgets.size());
        size_t open = widget.line.find('"');
        if (open != std::string::npos)
            widget.name = widget.line.substr(open + 1, widget.line.find('"', open + 1) - open - 1);
        // Only the desktop's transcript knows where a widget stands.
        if (size_t at = widget.line.rfind('@'); at != std::string::npos)
            widget.frame = parse_box(widget.line.substr(at));
        picture.widgets.push_back(widget);
    }
    return picture;
}

bool has_line(const std::string& transcript, const std::string& line)
{
    return ("\n" + transcript).find("\n" + line + "\n") != std::string::npos;
}

std::string commands(const Journey& journey) { return journey.settings() + "/Ovelsted-Kestrune"; }

// Rows in the order given, top to bottom, none overlapping the next (in tree order, where the
// transcript gives no frames).
void expect_above(const std::vector<const Widget*>& column)
{
    for (size_t i = 0; i + 1 < column.size(); i++) {
        ASSERT_NE(column[i], nullptr);
        ASSERT_NE(column[i + 1], nullptr);
        EXPECT_LT(column[i]->order, column[i + 1]->order) << column[i]->line << "\nbefore\n"
                                                          << column[i + 1]->line;
        if (!kWidgets)
            continue;
        EXPECT_LT(column[i]->frame.bottom, column[i + 1]->frame.top)
            << column[i]->line << "\nabove\n"
            << column[i + 1]->line;
    }
}

// Side by side in the order given, on one middle line (in tree order, where the transcript
// gives no frames).
void expect_row(const std::vector<const Widget*>& row)
{
    for (size_t i = 0; i + 1 < row.size(); i++) {
        ASSERT_NE(row[i], nullptr);
        ASSERT_NE(row[i + 1], nullptr);
        EXPECT_LT(row[i]->order, row[i + 1]->order) << row[i]->line << "\nbefore\n"
                                                    << row[i + 1]->line;
        if (!kWidgets)
            continue;
        EXPECT_LT(row[i]->frame.right, row[i + 1]->frame.left) << row[i]->line << "\nleft of\n"
                                                               << row[i + 1]->line;
        EXPECT_LE(std::abs(row[i]->frame.top + row[i]->frame.bottom - row[i + 1]->frame.top -
                           row[i + 1]->frame.bottom),
                  1)
            << row[i]->line << "\nbeside\n"
            << row[i + 1]->line;
    }
}

const char kSaveAs[] = "Save As...       ";

TEST(EditorJourney, WidgetsStandAsTheTreeSaysAndFollowAWiderWindow)
{
    Journey journey(kBackend);
    std::vector<std::string> script = {"window \"Kestrune\""};
    if (kWindowsMove)
        script.push_back("resize \"Kestrune\" 699 120");
    script.push_back("close \"Kestrune\"");
    ProcessResult result = journey.run({test::program("Kestrune")}, script);
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    std::string transcript = journey.transcript;
    EXPECT_TRUE(has_line(transcript, "hide \"Kestrune\"")) << transcript;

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
    if (!kWindowsMove)
        return;

    // Wider and taller: the field grows with the window, the buttons share the row.
    Picture wide = last_picture(transcript, "Kestrune");
    EXPECT_EQ(wide.frame.width(), 700) << transcript;
    const Widget* wideField = wide.find("textfield");
    const Widget* wideAbout = wide.find("button", "About");
    const Widget* wideSave = wide.find("button", "Save");
    if (kWidgets) {
        ASSERT_TRUE(wideField && wideAbout && wideSave) << transcript;
        EXPECT_EQ(wideField->frame.width() - field->frame.width(),
                  wide.frame.width() - shown.frame.width());
        EXPECT_LE(std::abs(wideAbout->frame.width() - wideSave->frame.width()), 1)
            << wideAbout->line << "\n"
            << wideSave->line;
        EXPECT_EQ(wideSave->frame.right, wideField->frame.right);
    }
}

TEST(EditorJourney, SaveAsIsModalTakesTheNameWithEnterAndMarksTheNewCommand)
{
    Journey journey(kBackend);
    ProcessResult result =
        journey.run({test::program("Kestrune")},
                    {"type \"Kestrune\" #1 \"ls -l | wc\"", "press \"Kestrune\" \"Save\"",
                     std::string("window \"") + kSaveAs + "\"",
                     std::string("type \"") + kSaveAs + "\" #1 \"count\"",
                     std::string("enter \"") + kSaveAs + "\"",
                     std::string("gone \"") + kSaveAs + "\"", "close \"Kestrune\""});
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    const std::string& transcript = journey.transcript;
    EXPECT_EQ(test::read_file(commands(journey) + "/count"), "ls -l | wc");
    EXPECT_NE(transcript.find(std::string("show \"") + kSaveAs + "\" (100,100)-("),
              std::string::npos)
        << transcript;
    Picture dialog = last_picture(transcript, kSaveAs);
    ASSERT_NE(dialog.find("button", "Save"), nullptr) << transcript;
    EXPECT_NE(dialog.find("button", "Save")->line.find("default"), std::string::npos);
    EXPECT_NE(dialog.find("textfield")->line.find("focus"), std::string::npos);
    expect_row({dialog.find("button", "Cancel"), dialog.find("button", "Save")});
    std::string showLine = transcript.substr(transcript.find(std::string("show \"") + kSaveAs));
    if (kWidgets) {
        EXPECT_NE(showLine.substr(0, showLine.find('\n')).find(" modal"), std::string::npos);
    }
    EXPECT_TRUE(has_line(transcript, "items \"Kestrune\" \"Commands\": \"New\" --- \"count\""))
        << transcript;
    EXPECT_TRUE(has_line(transcript, "mark \"Kestrune\" \"Commands\" \"count\" #3"));

    // While the dialog is open, a click on the editor does not get through.
    Journey blocked(kBackend);
    result = blocked.run({test::program("Kestrune")},
                         {"press \"Kestrune\" \"Save\"", std::string("window \"") + kSaveAs + "\"",
                          "press \"Kestrune\" \"About\""},
                         {}, "1");
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(
        result.err.find(std::string("takes no input while the window \"") + kSaveAs + "\" is open"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(blocked.transcript.find("alert"), std::string::npos) << blocked.transcript;
}

TEST(EditorJourney, AnAlertOfTheApplicationThreadComesBeforeItsWindow)
{
    // No settings directory (a file is in its place): the editor's constructor, on the
    // application's thread, raises the folder alert before the window is shown.
    Journey journey(kBackend);
    test::write_file(journey.settings() + "/not-a-directory", "");
    ProcessResult result =
        journey.run({test::program("Kestrune")},
                    {"alert \"Oh shit\"", "window \"Kestrune\"", "close \"Kestrune\""},
                    {"XDG_CONFIG_HOME=" + journey.settings() + "/not-a-directory"});
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    const char* alert =
        "alert \"Kestrune:\\n\\nSerious Error!\\nYou've got no ~/config/settings directory.\\n"
        "Kestrune can not continue.\" [Oh shit]";
    size_t alertAt = journey.transcript.find(alert);
    ASSERT_NE(alertAt, std::string::npos) << journey.transcript;
    EXPECT_LT(alertAt, journey.transcript.find("show \"Kestrune\""));
    EXPECT_EQ(journey.transcript.find("alert title"), std::string::npos) << "alerts have no title";
}

TEST(AddOnJourney, TheMenuRunsAChoiceDismissesAndOpensTheEditor)
{
    Journey journey(kBackend);
    mkdir(commands(journey).c_str(), 0700);
    test::write_file(commands(journey) + "/mark", "touch marked-$$$filenamelist$$$");
    test::write_file(journey.file("x"), "");
    std::vector<std::string> argv = {test::program("run-addon"), test::program("Kestrune"), "x"};

    struct Case {
        const char* action;
        bool runs;
    };
    for (const Case& c : {Case{"dismiss", false}, Case{"menu \"mark\"", true}}) {
        SCOPED_TRACE(c.action);
        unlink(journey.file("marked-x").c_str());
        ProcessResult result = journey.run(argv, {c.action});
        ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
        EXPECT_TRUE(has_line(journey.transcript,
                             "menu \"file templates\" at (100,100): \"mark\" --- \"Edit…\""))
            << journey.transcript;
        EXPECT_EQ(test::exists(journey.file("marked-x")), c.runs);
    }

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

TEST(SolvaneJourney, TheWindowIsTitledWithItsFileAndRemembersWhereItWas)
{
    Journey journey(kBackend);
    std::string image = journey.file("Tidy up");
    ProcessResult copied = test::run_process({"/bin/cp", "-a", test::program("Solvane"), image});
    ASSERT_EQ(copied.status, 0) << copied.err;
    std::vector<std::string> script = {"window \"Tidy up\"", "type \"Tidy up\" #1 \"rm -f *.o\""};
    if (kWindowsMove)
        script.push_back("move \"Tidy up\" 300 200");
    script.push_back("press \"Tidy up\" \"Save\"");
    // Where the window stands when it is saved: what is stored, and where it comes back.
    const std::string corner = kWindowsMove ? "(300,200)" : "(100,100)";
    ProcessResult result = journey.run({image}, script);
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    std::string transcript = journey.transcript;
    Picture shown = last_picture(transcript, "Tidy up");
    const Widget* caption = shown.find("string", "Command");
    const Widget* field = shown.find("textfield");
    const Widget* about = shown.find("button", "About");
    const Widget* save = shown.find("button", "Save");
    expect_above({caption, field, save});
    expect_row({shown.find("string", "", 2), shown.find("string", "", 3),
                shown.find("string", "", 4), about, save});
    const Widget* border = shown.find("border", "Command");
    ASSERT_NE(border, nullptr);
    EXPECT_TRUE(border->order < caption->order && border->order < field->order)
        << "the border holds the label and the field";
    if (kWidgets) {
        const Box& box = border->frame;
        EXPECT_TRUE(box.left < caption->frame.left && field->frame.right < box.right &&
                    box.top < caption->frame.top && field->frame.bottom < box.bottom)
            << "the border is around the label and the field";
    }
    EXPECT_NE(save->line.find("default"), std::string::npos);
    if (kWindowsMove) {
        EXPECT_TRUE(has_line(transcript, "frame \"Tidy up\" (300,200)-(" +
                                             std::to_string(300 + shown.frame.width() - 1) + "," +
                                             std::to_string(200 + shown.frame.height() - 1) + ")"))
            << transcript;
    }
    EXPECT_EQ(test::stored_position(journey.settings() + "/Ovelsted-Solvane"), corner)
        << "the content area's corner is what is stored";

    std::string attribute;
    attribute.resize(64);
    ssize_t size = getxattr(image.c_str(), "user.sv:command", attribute.data(), attribute.size());
    ASSERT_GT(size, 4);
    EXPECT_EQ(attribute.substr(4, static_cast<size_t>(size) - 4), "rm -f *.o");

    result = journey.run({image}, {"close \"Tidy up\""});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(journey.transcript.find("show \"Tidy up\" " + corner + "-("), std::string::npos)
        << journey.transcript;
}

} // namespace
