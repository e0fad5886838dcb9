// Kestrune end to end: the real image called through the add-on host with a scripted user, and
// launched as a program; and what the built images carry as resources.
#include <File.h>
#include <Message.h>
#include <Node.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Journey.h"
#include "Script.h"

// POSIX leaves the declaration of environ to the program; start() below copies the test's own
// environment from it.
extern char** environ;

namespace {

using kit::script::quote;
using test::Journey;

const char kEdit[] = "Edit\xE2\x80\xA6";
// The quotes are part of this constant, so it goes into a script line as it stands, while kEdit
// has to pass through quote() first. The trailing spaces belong to the dialog's title and must
// match exactly.
const char kDialog[] = "\"Save As...       \"";
// The doubled backslashes stand for a backslash and an n in the transcript, which keeps an alert
// of several lines on one line.
const char kFolderAlert[] =
    "alert \"Kestrune:\\n\\nSerious Error!\\nYou've got no ~/config/settings directory.\\n"
    "Kestrune can not continue.\" [Oh shit]\n";
const char kCreating[] = "Oops! No Kestrune settings folder. Creating...\n";

// The names in a folder, in name order (byte order), as the menus list them.
std::vector<std::string> listing(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared
    // with a menu.
    std::sort(names.begin(), names.end());
    return names;
}

// The lines of the first alert with that button, as the transcript quotes them.
std::vector<std::string> alert_lines(const std::string& transcript, const std::string& button)
{
    // Searches for the button first and then backwards for the nearest alert before it, so alerts
    // with other buttons earlier in the transcript are passed over. With the button Oki, the entry
    // alert "a\nb" [Oki] gives the two lines a and b. An alert that is not there gives an empty
    // list.
    std::string end = "\" [" + button + "]\n";
    size_t stop = transcript.find(end);
    size_t start = transcript.rfind("alert \"", stop);
    if (stop == std::string::npos || start == std::string::npos)
        return {};
    // The 7 is the length of the word alert, its space and the opening quote.
    std::string text = transcript.substr(start + 7, stop - start - 7);
    std::vector<std::string> lines;
    for (size_t from = 0;;) {
        // The separator is the two characters backslash and n, hence the step of 2 below. At the
        // last piece at is npos, and the huge count this gives substr means the rest of the text;
        // a text without a separator is one line.
        size_t at = text.find("\\n", from);
        lines.push_back(text.substr(from, at - from));
        if (at == std::string::npos)
            return lines;
        from = at + 2;
    }
}

// GoogleTest makes a new fixture for each test, so each starts with a settings directory of its
// own in which Kestrune's folder does not exist yet. Tests that need that state several times make
// further journeys themselves.
class Kestrune : public ::testing::Test {
protected:
    std::string folder() const { return fJourney.settings() + "/Ovelsted-Kestrune"; }
    std::string position_file() const { return fJourney.settings() + "/Ovelsted-Kestrune_winloc"; }
    void put(const std::string& name, const std::string& text)
    {
        // The result is ignored because the folder is there already from the second put of a test
        // on.
        mkdir(folder().c_str(), 0755);
        test::write_file(folder() + "/" + name, text);
    }
    // The menu line of the add-on for these command names (in name order).
    std::string menu_line(const std::vector<std::string>& names)
    {
        // Without names the line is the title, the colon, the separator and the Edit item, which
        // is what an empty or unusable folder must give. The names are taken in the order given;
        // nothing is sorted here.
        std::string line = "menu \"file templates\" at (100,100):";
        for (const std::string& name : names)
            line += " " + quote(name);
        return line + " --- " + quote(kEdit) + "\n";
    }
    // The host takes the image to load first and the selection after it. The paths are relative
    // names of entries in the journey's files folder, and the tests expect them to come back as
    // absolute paths below it.
    test::ProcessResult add_on(const std::vector<std::string>& paths,
                               const std::vector<std::string>& script)
    {
        std::vector<std::string> argv = {test::program("run-addon"), test::program("Kestrune")};
        argv.insert(argv.end(), paths.begin(), paths.end());
        return fJourney.run(argv, script);
    }

    Journey fJourney;
};

TEST_F(Kestrune, TheMenuListsTheCommandsAndRunsTheOneChosenOnTheQuotedSelection)
{
    // The shell's printf repeats its format for each argument, so each name gets its own angle
    // brackets and each path its own square ones. That shows where one argument ends and the next
    // begins, even for a name with a space.
    put("show", "printf '<%s>' $$$filenamelist$$$ $$$foldername$$$; printf '[%s]' "
                "$$$filepathlist$$$ $$$folderpath$$$");
    put(".dot", "echo dot");
    put("empty", "");
    // The length of 22 is needed to get past the null: 11 bytes of the first command, the null,
    // and 10 bytes of the second. The file holds both, and the run must print just "before", as
    // the command ends at the null.
    put("cut", std::string("echo before\0echo after", 22));
    // The folder and the two links made here are missing from the expected names below. So the
    // menu leaves out links too, even one that leads to a regular command file.
    ASSERT_EQ(mkdir((folder() + "/subfolder").c_str(), 0755), 0);
    ASSERT_EQ(symlink((folder() + "/show").c_str(), (folder() + "/link to show").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (folder() + "/dangling").c_str()), 0);
    // Byte order puts the dot before the letters, and a name that starts with a dot is listed like
    // the others.
    const std::vector<std::string> commands = {".dot", "cut", "empty", "show"};
    // A double quote, a dollar sign, a backquote and a backslash keep a meaning for the shell
    // inside double quotes, so they show whether the selection is escaped before it is put into
    // the command.
    const std::string odd = "q\"$`\\";
    for (const std::string& name : {std::string("a"), std::string("b c"), odd})
        test::write_file(fJourney.file(name), "");
    std::string dir = fJourney.files();

    struct Case {
        const char* action;
        const char* answer; // the transcript's line for it
        std::string printed;
    };
    // The first case ends its names with the folder's name, files, and its paths with the folder's
    // path, as the command passes both last. An empty command and a dismissed menu both print
    // nothing, so the transcript's answer tells them apart.
    const Case cases[] = {
        {"menu \"show\"", "chose \"show\"",
         "<a><b c><" + odd + "><files>[" + dir + "/a][" + dir + "/b c][" + dir + "/" + odd + "][" +
             dir + "]"},
        {"menu \".dot\"", "chose \".dot\"", "dot\n"},
        {"menu \"empty\"", "chose \"empty\"", ""},
        {"menu \"cut\"", "chose \"cut\"", "before\n"},
        {"dismiss", "dismissed", ""},
    };
    for (const Case& c : cases) {
        test::ProcessResult result = add_on({"a", "b c", odd}, {c.action});
        EXPECT_EQ(result.status, 0) << c.action << "\n" << result.err;
        EXPECT_EQ(result.out, c.printed) << c.action;
        EXPECT_EQ(fJourney.transcript,
                  menu_line(commands) + "> " + c.action + "\n" + c.answer + "\n")
            << "nothing else is shown";
    }
    EXPECT_FALSE(test::exists(position_file())) << "no window was opened";
}

TEST_F(Kestrune, TheAddOnMakesAMissingFolderAndGoesOnWhenAFileIsInTheWay)
{
    struct Case {
        const char* what;
        bool fileInTheWay;
        const char* created;
    };
    for (const Case& c :
         {Case{"missing", false, "B_OK \n"}, Case{"file in the way", true, "B_FILE_EXISTS \n"}}) {
        // Each case needs a settings directory in which the add-on has not yet made its folder, so
        // the fixture's own journey is not used.
        Journey journey;
        std::string where = journey.settings() + "/Ovelsted-Kestrune";
        if (c.fileInTheWay)
            test::write_file(where, "not a folder");
        std::vector<std::string> argv = {test::program("run-addon"), test::program("Kestrune")};
        test::ProcessResult result = journey.run(argv, {"dismiss"});
        EXPECT_EQ(result.status, 0) << result.err;
        // A file where the folder belongs is no status the add-on knows: the line goes on.
        EXPECT_EQ(result.out, std::string("my_settings_dir.SetTo(path.Path()") +
                                  (c.fileInTheWay ? "" : "B_ENTRY_NOT_FOUND \n") + kCreating +
                                  "settings_dir.CreateDirectory(path.Path(), &my_settings_dir))" +
                                  c.created)
            << c.what;
        // The menu comes up empty in both cases: failing to make the folder does not stop the
        // add-on.
        EXPECT_EQ(journey.transcript, menu_line({}) + "> dismiss\ndismissed\n") << c.what;
        // The file must be left as it was, and there is no folder to put a command in, so the rest
        // applies to the other case.
        if (c.fileInTheWay) {
            EXPECT_EQ(test::read_file(where), "not a folder");
            continue;
        }
        EXPECT_TRUE(std::filesystem::is_directory(where));
        EXPECT_TRUE(listing(where).empty());
        // The host is started anew with the same arguments. Were the folder made again or reported
        // missing, those lines would stand before "later" in the output.
        test::write_file(where + "/later", "echo later");
        result = journey.run(argv, {"menu \"later\""});
        EXPECT_EQ(result.out, "later\n") << "the next call finds the folder silently";
    }
}

TEST_F(Kestrune, WithoutASettingsDirectoryTheAddOnAlertsAndEnds)
{
    // None can be made where a file is in its place.
    ASSERT_EQ(rmdir(fJourney.settings().c_str()), 0);
    // The path must be free before the file can take it, and rmdir manages that because the
    // journey has just made the directory and nothing is in it yet.
    test::write_file(fJourney.settings(), "not a directory");
    test::ProcessResult result = fJourney.run(
        {test::program("run-addon"), test::program("Kestrune")}, {"alert \"Oh shit\""});
    // The status is that of the host, so the add-on returns from its call after the alert instead
    // of ending the process. The transcript below holds the alert and its answer but no menu.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "file_directory(B_COMMON_SETTINGS_DIRECTORY...)B_ENTRY_NOT_FOUND \n");
    EXPECT_EQ(fJourney.transcript,
              std::string(kFolderAlert) + "> alert \"Oh shit\"\nanswer \"Oh shit\"\n");
    EXPECT_EQ(test::read_file(fJourney.settings()), "not a directory");
}

TEST_F(Kestrune, AFreshAccountGetsItsSettingsDirectoryMade)
{
    // A home without .config, and no XDG_CONFIG_HOME: the add-on makes both folders and lists
    // nothing; the program then stores a command there.
    std::string home = fJourney.folder() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    // These entries are added after the journey's own, which already name its settings directory.
    // Both runs of the test get the same account, so the second finds the folders the first has
    // made.
    const std::vector<std::string> account = {"XDG_CONFIG_HOME=", "HOME=" + home};
    std::string config = home + "/.config";
    test::ProcessResult result =
        fJourney.run({test::program("run-addon"), test::program("Kestrune")}, {"dismiss"}, account);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              std::string("my_settings_dir.SetTo(path.Path()B_ENTRY_NOT_FOUND \n") + kCreating +
                  "settings_dir.CreateDirectory(path.Path(), &my_settings_dir))B_OK \n");
    EXPECT_EQ(fJourney.transcript, menu_line({}) + "> dismiss\ndismissed\n");
    struct stat st {};
    ASSERT_EQ(stat(config.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits, so the new directory must be
    // open to its owner and to nobody else.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    result = fJourney.run({test::program("Kestrune")},
                          {"type \"Kestrune\" #1 \"echo stored\"", "press \"Kestrune\" \"Save\"",
                           std::string("type ") + kDialog + " #1 \"first\"",
                           std::string("press ") + kDialog + " \"Save\"",
                           std::string("gone ") + kDialog, "close \"Kestrune\""},
                          account);
    EXPECT_EQ(result.status, 0) << result.err << fJourney.transcript;
    EXPECT_EQ(test::read_file(config + "/Ovelsted-Kestrune/first"), "echo stored");
    // The whole tree is compared, so a stray file anywhere in the home fails the test. The scripts
    // and transcripts are no part of it, as they lie in the journey's folder beside the home.
    EXPECT_EQ(test::tree_of(home), (std::vector<std::string>{".config", ".config/Ovelsted-Kestrune",
                                                             ".config/Ovelsted-Kestrune/first",
                                                             ".config/Ovelsted-Kestrune_winloc"}));
}

TEST_F(Kestrune, EditOpensTheEditorOnTheSelectionAndTheCallLastsAsLongAsTheWindow)
{
    // A command named like the menu's own item opens the editor too, and runs nothing.
    put(kEdit, "echo must not run");
    const std::string command = "printf '%s|' $$$filenamelist$$$ $$$filepathlist$$$ "
                                "$$$foldername$$$ $$$folderpath$$$ > out";
    std::string dir = fJourney.files();
    struct Case {
        std::vector<std::string> selection;
        const char* expanded; // the command with the names and paths put in, FILES for dir
        const char* ran;
    };
    // The transcript escapes quotes, so each \\\" here is a backslash and a quote there. Without a
    // selection the two list variables give nothing, but the spaces around them stay: that is why
    // three spaces stand before the folder's name. The folder itself is still known then.
    const Case cases[] = {
        {{"a", "b c"},
         "printf '%s|' \\\"a\\\" \\\"b c\\\" \\\"FILES/a\\\" \\\"FILES/b c\\\" \\\"files\\\" "
         "\\\"FILES\\\" > out",
         "a|b c|FILES/a|FILES/b c|files|FILES|"},
        {{}, "printf '%s|'   \\\"files\\\" \\\"FILES\\\" > out", "files|FILES|"},
    };
    // Puts the real folder in for each FILES, searching from the front again after each
    // replacement. The folder's path must not contain FILES itself, or the loop would not end. The
    // lower-case folder name files is left alone.
    auto with_dir = [&](std::string text) {
        for (size_t at; (at = text.find("FILES")) != std::string::npos;)
            text.replace(at, 5, dir);
        return text;
    };
    int round = 0;
    for (const Case& c : cases) {
        for (const std::string& name : c.selection)
            test::write_file(fJourney.file(name), "");
        // Each round stores under a name of its own, so the second round also has "stored 1" in
        // its menus.
        std::string stored = "stored " + std::to_string(++round);
        // Read before the run, because the run adds a command that the menus could not list yet
        // when they were shown.
        std::vector<std::string> names = listing(folder());
        std::string items;
        for (const std::string& name : names)
            items += " " + quote(name);
        test::ProcessResult result =
            add_on(c.selection,
                   {"menu " + quote(kEdit), "window \"Kestrune\"",
                    "type \"Kestrune\" #1 " + quote(command), "press \"Kestrune\" \"Preview\"",
                    "alert \"Ok\"", "press \"Kestrune\" \"Run\"", "press \"Kestrune\" \"Save\"",
                    std::string("type ") + kDialog + " #1 " + quote(stored),
                    std::string("press ") + kDialog + " \"Save\"", std::string("gone ") + kDialog,
                    "close \"Kestrune\""});
        EXPECT_EQ(result.status, 0) << result.err;
        // Opened through the add-on, the editor prints none of the window lines that the program
        // prints, and the folder exists already, so no line about making it appears either.
        EXPECT_EQ(result.out, "");
        const std::string& seen = fJourney.transcript;
        // A position of 0 means the transcript starts with this text: the menu, the choice and the
        // window, with nothing before them.
        EXPECT_EQ(seen.find(menu_line(names) + "> menu " + quote(kEdit) + "\nchose " +
                            quote(kEdit) + "\nshow \"Kestrune\" (100,100)-("),
                  0u)
            << seen;
        // The Commands menu lists the same names as the add-on's menu, after New and a separator.
        // Preview and Run are there, with Run as the default button, because the editor was opened
        // on a folder; the program started by itself has neither.
        EXPECT_NE(seen.find("  vgroup\n"
                            "    hgroup minimax(-1, -1, -1, -1, 1)\n"
                            "      menufield \"Commands\" = \"New\" items: \"New\" ---" +
                            items +
                            "\n"
                            "    hgroup minimax(-1, -1, -1, -1, 1)\n"
                            "      textfield \"\" = \"\" focus\n"
                            "    hgroup minimax(-1, -1, -1, -1, 1)\n"
                            "      button \"About\" minimax(-1, -1, 1000000, 1000000, 1)\n"
                            "      button \"Delete\" minimax(-1, -1, 1000000, 1000000, 1)\n"
                            "      button \"Save\" minimax(-1, -1, 1000000, 1000000, 1)\n"
                            "      button \"Preview\" minimax(-1, -1, 1000000, 1000000, 1)\n"
                            "      button \"Run\" default minimax(-1, -1, 1000000, 1000000, 1)\n"),
                  std::string::npos)
            << seen;
        EXPECT_NE(seen.find("alert \"This is how the command will look, if run:\\n" +
                            with_dir(c.expanded) + "\" [Ok]\n"),
                  std::string::npos)
            << seen;
        // The command writes to a relative name, so finding the file here shows that Run works in
        // the selection's folder. The second round's output replaces the first's.
        EXPECT_EQ(test::read_file(fJourney.file("out")), with_dir(c.ran));
        EXPECT_EQ(test::read_file(folder() + "/" + stored), command)
            << "the field kept the text as typed";
        // The host ends only after the call has returned, and the call only after the window.
        std::string end = "> close \"Kestrune\"\nhide \"Kestrune\"\n";
        // The last place where the text is found must be the very end of the transcript, so
        // nothing may follow the hiding of the window.
        EXPECT_EQ(seen.rfind(end), seen.size() - end.size()) << seen;
        EXPECT_EQ(test::stored_position(position_file()), "(100,100)");
    }
}

TEST_F(Kestrune, TheProgramOpensTheEditorWithoutASelectionAndEndsWithIt)
{
    // The three MessageReceived lines match in number the script's three steps that reach the
    // window as messages: choosing New, sending 'xyzw' and pressing About. Closing adds just the
    // destructor's line.
    const std::string printed =
        std::string("my_settings_dir.SetTo(path.Path()B_ENTRY_NOT_FOUND \n") + kCreating +
        "settings_dir.CreateDirectory(path.Path(), &my_settings_dir))B_OK \n"
        "window::MessageReceived()\n"
        "window::MessageReceived()\n"
        "window::MessageReceived()\n"
        "window destructor\n";
    const std::vector<std::string> script = {"window \"Kestrune\"",
                                             "choose \"Kestrune\" \"Commands\" \"New\"",
                                             "send \"Kestrune\" 'xyzw'",
                                             "press \"Kestrune\" \"About\"",
                                             "alert \"Oki\"",
                                             "close \"Kestrune\""};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--folder", "x", "-h", "file"}}) {
        // The expected output starts with the making of the folder, so each list of arguments
        // needs a settings directory without one.
        Journey journey;
        std::vector<std::string> argv = {test::program("Kestrune")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        test::ProcessResult result = journey.run(argv, script);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, printed) << "arguments are ignored";
        const std::string& seen = journey.transcript;
        // The left edge of 100 and the right edge of 400 are fixed here; the lower edge is left
        // open.
        EXPECT_EQ(seen.find("show \"Kestrune\" (100,100)-(400,"), 0u) << seen;
        // The script's next step follows directly on the Save button, which proves that no Preview
        // or Run comes after it.
        EXPECT_NE(seen.find("    hgroup minimax(-1, -1, -1, -1, 1)\n"
                            "      button \"About\" minimax(-1, -1, 1000000, 1000000, 1)\n"
                            "      button \"Delete\" minimax(-1, -1, 1000000, 1000000, 1)\n"
                            "      button \"Save\" minimax(-1, -1, 1000000, 1000000, 1)\n"
                            "> window"),
                  std::string::npos)
            << seen;
        EXPECT_EQ(seen.find("default"), std::string::npos) << "no default button";
        std::vector<std::string> about = alert_lines(seen, "Oki");
        // The checks below use fixed places in the list, so a list of another length has to end
        // the test here.
        ASSERT_EQ(about.size(), 14u) << seen;
        EXPECT_EQ(about[0], "Kestrune 001");
        for (size_t empty : {1, 4, 8, 11})
            EXPECT_EQ(about[empty], "") << empty;
        EXPECT_EQ(std::vector<std::string>(about.begin() + 5, about.begin() + 8),
                  (std::vector<std::string>{"Kestrune is a Tracker Add-on,",
                                            "supposed to be installed in",
                                            "/boot/home/config/add-ons/Tracker"}));
        EXPECT_EQ(about[9], "You can edit its settings either by running it as an ordinary "
                            "application (dbl-click the icon),");
        EXPECT_EQ(about[10], " or from the 'Edit...' option in it's popup menu, when run as "
                             "Tracker add-on.");
        EXPECT_TRUE(listing(journey.settings() + "/Ovelsted-Kestrune").empty());
        // The position is stored on closing even though the window was not moved, and it lies
        // beside the commands folder, which stays empty.
        EXPECT_EQ(test::stored_position(journey.settings() + "/Ovelsted-Kestrune_winloc"),
                  "(100,100)");
    }
}

TEST_F(Kestrune, TheSaveAsDialogGoesWithItsEditorAndTheNextEditorOpensWhereItWas)
{
    // Another program tells the editor to quit while its dialog is open: the dialog, modal to
    // the editor, goes with it, storing nothing, and is the last to write the position.
    put("kept", "echo kept");
    struct Case {
        const char* how;
        std::vector<std::string> argv;
        std::vector<std::string> first; // what brings the editor up
        const char* printed;
    };
    // Both ways to bring up the editor must behave alike; they differ in the first script step and
    // in what is printed. The add-on prints nothing, the program one line each for Save and 'quit'
    // and one for the destructor.
    const Case cases[] = {
        {"the add-on",
         {test::program("run-addon"), test::program("Kestrune")},
         {"menu " + quote(kEdit)},
         ""},
        {"the program",
         {test::program("Kestrune")},
         {},
         "window::MessageReceived()\nwindow::MessageReceived()\nwindow destructor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Without this the second case would start with the position the first one left, and the
        // check for (320,240) would pass even if nothing had been written.
        unlink(position_file().c_str());
        std::vector<std::string> script = c.first;
        // The dialog is moved away from where the editor stands before the quit message goes out,
        // so the stored position tells which of the two windows wrote last.
        for (const std::string& line :
             {std::string("window \"Kestrune\""), std::string("press \"Kestrune\" \"Save\""),
              std::string("window ") + kDialog, std::string("move ") + kDialog + " 320 240",
              std::string("send \"Kestrune\" 'quit'"), std::string("gone ") + kDialog,
              std::string("gone \"Kestrune\"")})
            script.push_back(line);
        test::ProcessResult result = fJourney.run(c.argv, script);
        ASSERT_EQ(result.status, 0) << result.err << fJourney.transcript;
        EXPECT_EQ(result.out, c.printed);
        const std::string& seen = fJourney.transcript;
        // The editor is hidden first and the dialog after it, one directly after the other. As
        // both store to the same file, the dialog's (320,240) is what remains, not the editor's
        // (100,100).
        std::string gone =
            std::string("> send \"Kestrune\" 'quit'\nhide \"Kestrune\"\nhide ") + kDialog + "\n";
        EXPECT_NE(seen.find(gone), std::string::npos) << seen;
        EXPECT_EQ(listing(folder()), std::vector<std::string>{"kept"}) << "nothing was stored";
        EXPECT_EQ(test::stored_position(position_file()), "(320,240)");

        // A plain launch with the same settings directory: it reads the position the dialog left
        // and opens the editor there.
        result = fJourney.run({test::program("Kestrune")},
                              {"window \"Kestrune\"", "close \"Kestrune\""});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(fJourney.transcript.find("show \"Kestrune\" (320,240)-("), 0u)
            << fJourney.transcript;
    }
}

// Starts a program with a scripted user and answers its process id; the journey's folder
// receives the script, the transcript and its output.
pid_t start(const Journey& journey, const std::string& program,
            const std::vector<std::string>& script)
{
    std::string text;
    for (const std::string& line : script)
        text += line + "\n";
    // Unlike Journey::run this does not wait for the program, so the caller reads these files
    // while it is still running. The names differ from the numbered ones of run, but a second
    // start in the same journey would overwrite them.
    test::write_file(journey.folder() + "/started-script", text);
    test::write_file(journey.folder() + "/started-transcript", "");
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + journey.settings(),
                                    "UI_SCRIPT=" + journey.folder() + "/started-script",
                                    "UI_TRANSCRIPT=" + journey.folder() + "/started-transcript",
                                    "UI_TIMEOUT=30"};
    for (char** e = environ; *e != nullptr; e++) {
        std::string entry = *e;
        // Entries the test sets itself are not inherited as well, since with two of one name it is
        // not certain which the program would see. Other UI_ variables are dropped too, so that
        // the surroundings of the test do not steer the program's display.
        if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("UI_", 0) != 0)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so env must not change or go away until the spawn
    // is done. The list has to end with a null pointer.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The spawn takes arguments that are not const, hence the copy.
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     (journey.folder() + "/started-out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Starts as a value that is no process id, which the caller's check and Started both
    // understand as nothing to end.
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ends a started program that is still running when the test is done with it.
struct Started {
    // One Started owns the process: a copy would signal and wait for the same id a second time.
    pid_t pid;
    ~Started()
    {
        // The check is needed because kill reads 0 and -1 as whole groups of processes, the test's
        // own among them. Waiting after the signal collects the process, so no zombie stays behind
        // and its files are no longer in use.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST_F(Kestrune, TwoLaunchesAreTwoInstancesAndClosingOneLeavesTheOther)
{
    // Declared before first and so destroyed after it: the program has ended by the time its
    // journey's folder goes.
    Journey other;
    // This script waits for the window but does not close it, so the instance is still open while
    // the second one comes and goes.
    Started first{start(other, test::program("Kestrune"), {"window \"Kestrune\""})};
    ASSERT_GT(first.pid, 0);
    std::string firstSeen;
    // Looks every 10 ms, for about 10 seconds at most, until the window shows. Launching the
    // second instance earlier would not test two open editors.
    for (int i = 0; i < 1000 && firstSeen.find("show \"Kestrune\"") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        firstSeen = test::read_file(other.folder() + "/started-transcript");
    }
    ASSERT_NE(firstSeen.find("show \"Kestrune\""), std::string::npos);

    // The second launch has the fixture's journey, so the two instances share the image but
    // neither settings nor transcript.
    test::ProcessResult second =
        fJourney.run({test::program("Kestrune")}, {"window \"Kestrune\"", "close \"Kestrune\""});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(fJourney.transcript.find("hide \"Kestrune\"\n"), std::string::npos);
    EXPECT_NE(second.out.find("window destructor\n"), std::string::npos);

    // With WNOHANG a 0 says the child is still running; had it ended, its process id would come
    // back.
    EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "the first instance ended too";
    // Read again now that the second instance has ended, as the text from the waiting loop is
    // older than that.
    firstSeen = test::read_file(other.folder() + "/started-transcript");
    EXPECT_EQ(firstSeen.find("hide"), std::string::npos) << firstSeen;
    EXPECT_EQ(test::read_file(other.folder() + "/started-out").find("window destructor"),
              std::string::npos);
}

TEST_F(Kestrune, AProgramEndsWithoutRacingItsWindowForTheApplicationObject)
{
    std::string solvane =
        test::copy_with_attributes(test::program("Solvane"), fJourney.folder() + "/Solvane");
    // A race shows in some launches and not in others, so both programs are launched ten times
    // each, and closing is the script's first step, to bring start and end close together. ASSERT
    // stops at the first launch that fails and names it.
    for (int i = 0; i < 10; i++) {
        for (const auto& [image, title] :
             {std::pair{test::program("Kestrune"), "Kestrune"}, std::pair{solvane, "Solvane"}}) {
            std::string window = std::string("\"") + title + "\"";
            test::ProcessResult result = fJourney.run({image}, {"close " + window});
            ASSERT_EQ(result.status, 0) << title << ", launch " << i << "\n" << result.err;
        }
    }
}

// The bytes of a symbol of an image's own symbol table, read from the file.
std::string symbol_bytes(const std::string& image, const std::string& name)
{
    // Walks the section headers to a symbol table, takes each name from the string table linked to
    // it, and turns the address of the symbol that matches into a place in the file. Anything
    // missing or out of range gives an empty string, which then fails the caller's comparison with
    // a signature.
    std::string file = test::read_file(image);
    auto at = [&](size_t offset, size_t size) -> const char* {
        // Answers null for a range that goes past the end of the file, so a header that points too
        // far ends the search or passes over that entry.
        return offset + size <= file.size() ? file.data() + offset : nullptr;
    };
    auto* header = reinterpret_cast<const Elf64_Ehdr*>(at(0, sizeof(Elf64_Ehdr)));
    if (header == nullptr || memcmp(header->e_ident, ELFMAG, SELFMAG) != 0)
        return "";
    auto* sections = reinterpret_cast<const Elf64_Shdr*>(
        at(header->e_shoff, size_t(header->e_shnum) * sizeof(Elf64_Shdr)));
    if (sections == nullptr)
        return "";
    for (int i = 0; i < header->e_shnum; i++) {
        const Elf64_Shdr& table = sections[i];
        // For a symbol table sh_link is the index of the section with its names, so it is checked
        // against the number of sections before it is used as one.
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum)
            continue;
        const Elf64_Shdr& strings = sections[table.sh_link];
        auto* symbols = reinterpret_cast<const Elf64_Sym*>(at(table.sh_offset, table.sh_size));
        for (size_t s = 0; symbols != nullptr && s < table.sh_size / sizeof(Elf64_Sym); s++) {
            const Elf64_Sym& symbol = symbols[s];
            const char* symbolName = at(strings.sh_offset + symbol.st_name, 1);
            // Special section indexes, such as the one for absolute symbols, lie above the usual
            // section count and have no section to read from, so those symbols are passed over.
            if (symbolName == nullptr || name != symbolName || symbol.st_shndx >= header->e_shnum)
                continue;
            const Elf64_Shdr& home = sections[symbol.st_shndx];
            // A symbol's value is an address in memory. Less the address of its section it is a
            // distance into that section, which is added to the section's place in the file: a
            // symbol at 0x4010 in a section at 0x4000 stored from 0x3000 is read from 0x3010.
            const char* bytes =
                at(home.sh_offset + (symbol.st_value - home.sh_addr), symbol.st_size);
            // Built with the symbol's size and not up to a null, so the terminating null of a
            // character array is included, as it is in the resource.
            return bytes != nullptr ? std::string(bytes, symbol.st_size) : "";
        }
    }
    return "";
}

// What one image is expected to carry; the tests below run once for each value.
struct Identity {
    const char* image;
    const char* signature;
    const char* shortText;
    const char* longText;
    std::vector<const char*> signatureSymbols; // where the program keeps its signature
};

class ImageIdentity : public ::testing::TestWithParam<Identity> {
protected:
    std::string resource(const char* type, const char* id)
    {
        // With a type and an id the tool prints that resource's bare bytes, so they can be
        // compared directly; without them, as in the next test, it prints the list.
        test::ProcessResult result = test::run_process(
            {test::program("kit-resources"), test::program(GetParam().image), type, id});
        EXPECT_EQ(result.status, 0) << type << " " << id << ": " << result.err;
        return result.out;
    }
};

TEST_P(ImageIdentity, TheBuiltImageCarriesItsApplicationResources)
{
    const Identity& image = GetParam();
    // The signature is stored with its terminating null, so the size counts one more than the
    // text: 36 for Kestrune's 35 characters.
    std::string signature(image.signature, strlen(image.signature) + 1);
    test::ProcessResult list =
        test::run_process({test::program("kit-resources"), test::program(image.image)});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "MIMS 1 BEOS:APP_SIG " + std::to_string(signature.size()) +
                            "\n"
                            "MIMS 2 BEOS:TYPE 35\n"
                            "APPF 1 BEOS:APP_FLAGS 4\n"
                            "APPV 1 BEOS:APP_VERSION 680\n"
                            "MSGG 1 BEOS:FILE_TYPES " +
                            std::to_string(BMessage().FlattenedSize()) +
                            "\n"
                            "ICON 101 BEOS:L:STD_ICON 1024\n"
                            "MICN 101 BEOS:M:STD_ICON 256\n");
    EXPECT_EQ(resource("MIMS", "1"), signature);
    // The 35 bytes are 34 characters and the terminating null, which a string built without the
    // length would lose.
    EXPECT_EQ(resource("MIMS", "2"), std::string("application/x-vnd.Be-elfexecutable", 35));
    EXPECT_EQ(resource("APPF", "1"), std::string("\x01\0\0\0", 4)) << "multiple launch";

    std::string version = resource("APPV", "1");
    ASSERT_EQ(version.size(), 680u);
    // The 680 bytes are two versions of 340, the application's and the system's. Each has 20 bytes
    // of numbers, 64 for the short text and 256 for the long one. The numbers take four bytes
    // each, lowest byte first, so index 8 is the start of the third, the minor version.
    std::string numbers(20, '\0');
    numbers[8] = 1; // major 0, middle 0, minor 1, variety 0 (development), internal 0
    std::string first = numbers + image.shortText;
    // Fills the short text with nulls up to its full width, so that the long text starts at byte
    // 84.
    first.resize(20 + 64, '\0');
    first += image.longText;
    first.resize(340, '\0');
    EXPECT_EQ(version.substr(0, 340), first);
    EXPECT_EQ(version.substr(340), std::string(340, '\0')) << "the system version is empty";

    std::string types = resource("MSGG", "1");
    // Starts with a what code other than 0, so the check for 0 below shows that Unflatten has
    // replaced it.
    BMessage declared('xxxx');
    EXPECT_EQ(declared.Unflatten(types.data(), types.size()), B_OK);
    EXPECT_TRUE(declared.IsEmpty());
    EXPECT_EQ(declared.what, 0u);
    EXPECT_EQ(resource("ICON", "101").size(), 1024u);
    EXPECT_EQ(resource("MICN", "101").size(), 256u);
}

TEST_P(ImageIdentity, TheProgramRunsWithTheSignatureOfItsResourcesAndAttribute)
{
    const Identity& image = GetParam();
    std::string signature = resource("MIMS", "1");
    // The signature must be the same in three places: the resource, the variable inside the
    // program, and the attribute on the file. The resource is the measure for the other two.
    for (const char* symbol : image.signatureSymbols)
        EXPECT_EQ(symbol_bytes(test::program(image.image), symbol), signature) << symbol;
    BNode node(test::program(image.image).c_str());
    attr_info info;
    // The type and size found here are used to read the value, so the test cannot go on without
    // them.
    ASSERT_EQ(node.GetAttrInfo("BEOS:APP_SIG", &info), B_OK);
    EXPECT_EQ(info.type, uint32('MIMS'));
    std::string stamped(static_cast<size_t>(info.size), '\0');
    EXPECT_EQ(node.ReadAttr("BEOS:APP_SIG", info.type, 0, stamped.data(), stamped.size()),
              info.size);
    EXPECT_EQ(stamped, signature);
}

// The last argument names each test after its image, which makes a failure readable; GoogleTest
// wants these names unique and made of letters and digits. The texts are compared byte for byte
// with the resources, so their spelling has to stay as the images have it.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageIdentity,
    ::testing::Values(
        Identity{"Kestrune",
                 "application/x-vnd.Ovelsted-Kestrune",
                 "Kestrune",
                 "Run your scripts and shell tools from this Tracker add-on. Put the line you want "
                 "Bash to run, with the documented file/folder variables, and Kestrune pops up "
                 "the available commands.\n",
                 {"app_signature"}},
        Identity{"Solvane",
                 "application/x-vnd.Ovelsted-Solvane",
                 "Solvane",
                 "Tracker add-on. This is the single-command version of Kestrune. Dbl-click the "
                 "add-on, to edit it's command. When run from Tracker, it's command is executed "
                 "on the file(s).",
                 {"app_signature"}}),
    [](const auto& tested) { return std::string(tested.param.image); });

} // namespace
