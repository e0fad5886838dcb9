// The real programs on the terminal display, in tmux: what a user sees, what the keys do, what
// the commands receive, and that the terminal is left as it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <thread>

#include "CellText.h"
#include "Tmux.h"

namespace {

using test::inside;
using test::rows_of;
using test::TerminalJourney;

const std::string kEdit = "Edit\xE2\x80\xA6";
const std::string kPrompt = "Press a key to continue";

std::string program(const std::string& name) { return test::build_dir() + "/bin/" + name; }

// The names the selection test uses: blanks, quotes, $, backslashes and UTF-8.
const std::vector<std::string> kAwkwardNames = {"two words.txt", "it's \"quoted\"", "$HOME and `x`",
                                                "back\\slash", "größe 日本"};

// Regular files of a folder in name order (byte order), as the menu lists them.
std::vector<std::string> folder_order(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        struct stat st;
        std::string full = path + "/" + entry->d_name;
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(entry->d_name);
    }
    if (dir != nullptr)
        closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The rows of the one box on screen, between its top and bottom lines ("---" for a rule).
std::vector<std::string> box_rows(const std::string& screen)
{
    std::vector<std::string> out;
    for (const std::string& line : rows_of(screen)) {
        if (line.find("├") != std::string::npos)
            out.push_back("---");
        else if (line.find("│") != std::string::npos)
            out.push_back(inside(line));
    }
    return out;
}

std::vector<std::string> split0(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\0', from);
        out.push_back(text.substr(from, end - from));
        from = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

class TerminalTest : public ::testing::Test {
protected:
    std::string commands() const { return fJourney.settings() + "/Ovelsted-Kestrune"; }
    void put(const std::string& name, const std::string& text)
    {
        mkdir(commands().c_str(), 0755);
        test::write_file(commands() + "/" + name, text);
    }
    std::vector<std::string> make_selection()
    {
        std::vector<std::string> paths;
        for (const std::string& name : kAwkwardNames) {
            test::write_file(fJourney.file(name), "");
            paths.push_back(fJourney.file(name));
        }
        return paths;
    }
    // Starts the add-on Kestrune on a fresh selection, as a file manager would, `shell` before
    // it on its command line; answers the selected paths.
    std::vector<std::string> start_menu_on_selection(const std::string& shell = "")
    {
        std::vector<std::string> paths = make_selection();
        std::vector<std::string> argv = {program("run-addon"), program("Kestrune")};
        argv.insert(argv.end(), paths.begin(), paths.end());
        fJourney.start(argv, shell);
        return paths;
    }
    // A copy of Solvane in the files folder that holds the stored value (type code first).
    void make_solvane_copy(const std::string& copy, const std::string& value)
    {
        ASSERT_EQ(test::run_process({"/bin/cp", "-a", program("Solvane"), copy}).status, 0);
        ASSERT_EQ(setxattr(copy.c_str(), "user.sv:command", value.data(), value.size(), 0), 0);
    }
    // The value a Solvane copy holds now.
    static std::string stored_value(const std::string& copy)
    {
        char stored[64] = {};
        ssize_t length = getxattr(copy.c_str(), "user.sv:command", stored, sizeof(stored));
        return std::string(stored, length > 0 ? static_cast<size_t>(length) : 0);
    }
    void expect_terminal_as_found()
    {
        EXPECT_FALSE(fJourney.modes_before().empty());
        EXPECT_EQ(fJourney.modes_after(), fJourney.modes_before()) << "stty -g before and after";
        std::string screen = fJourney.terminal().screen();
        EXPECT_NE(screen.find("before the journey"), std::string::npos)
            << "the screen from before is back:\n"
            << screen;
        EXPECT_EQ(screen.find("┌"), std::string::npos) << screen;
    }
    std::string screen() { return fJourney.terminal().screen(); }
    // Sends the signal to this journey's Kestrune (the program, or the host that runs it),
    // found by its settings in its environment.
    void signal_program(int signal)
    {
        std::string pids = test::run_process({"/usr/bin/pgrep", "-f", program("Kestrune")}).out;
        ASSERT_FALSE(pids.empty());
        for (const std::string& pid : rows_of(pids)) {
            std::string environ = test::read_file("/proc/" + pid + "/environ");
            if (environ.find(fJourney.settings()) != std::string::npos)
                kill(std::stoi(pid), signal);
        }
    }

    test::Watchdog fWatchdog{std::chrono::seconds(110)};
    TerminalJourney fJourney;
};

TEST_F(TerminalTest, TheMenuListsTheCommandsAndRunsTheChosenOneOnExactlyTheSelection)
{
    std::string out = fJourney.folder() + "/received";
    put("long listing", "ls -l $$$filenamelist$$$");
    put("received", "printf '%s\\0' $$$filepathlist$$$ > " + test::sh_quote(out));
    put("disk usage", "du -sh $$$filepathlist$$$");
    std::vector<std::string> paths = start_menu_on_selection();
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();

    std::vector<std::string> expected = folder_order(commands());
    expected.push_back("---");
    expected.push_back(kEdit);
    EXPECT_EQ(box_rows(screen()), expected) << screen();

    // The first letters choose.
    tmux.type("rec");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for(kPrompt)) << screen();
    EXPECT_EQ(split0(test::read_file(out)), paths);
    tmux.keys({"Space"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_EQ(fJourney.err(), "");
    expect_terminal_as_found();
}

TEST_F(TerminalTest, EscapeDismissesTheMenuAndNothingRuns)
{
    std::string out = fJourney.folder() + "/ran";
    put("touch", "touch " + test::sh_quote(out));
    fJourney.start({program("run-addon"), program("Kestrune")});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    EXPECT_EQ(box_rows(screen()), (std::vector<std::string>{"touch", "---", kEdit}));
    tmux.keys({"Escape"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_FALSE(test::exists(out));
    EXPECT_EQ(fJourney.err(), "");
    expect_terminal_as_found();
}

TEST_F(TerminalTest, AnArrowSplitByASlowLinkIsAnArrowWithinEscDelay)
{
    // Escape and the rest of the arrow's sequence (in either form a terminal sends) come apart:
    // within ESCDELAY they are the arrow, after it an Escape and two letters.
    struct Case {
        std::string escdelay;
        std::chrono::milliseconds gap;
        std::string rest;
        bool arrow;
    };
    // The gaps are what a slow link makes, and room is left for a loaded machine, which can
    // only make them longer.
    for (const Case& c : {Case{"1500", std::chrono::milliseconds(60), "[B", true},
                          Case{"1500", std::chrono::milliseconds(60), "OB", true},
                          Case{"50", std::chrono::milliseconds(400), "[B", false}}) {
        TerminalJourney journey;
        std::string commands = journey.settings() + "/Ovelsted-Kestrune";
        mkdir(commands.c_str(), 0755);
        std::string ran = journey.folder() + "/ran";
        for (const char* name : {"first", "second"})
            test::write_file(commands + "/" + name,
                             "echo " + std::string(name) + " > " + test::sh_quote(ran));
        journey.start({program("run-addon"), program("Kestrune")}, "ESCDELAY=" + c.escdelay);
        test::Tmux& tmux = journey.terminal();
        ASSERT_TRUE(tmux.wait_for(kEdit)) << tmux.screen();
        tmux.keys({"Escape"});
        std::this_thread::sleep_for(c.gap);
        tmux.type(c.rest);
        if (c.arrow) {
            // The selection went down to "second", and Enter runs it.
            tmux.keys({"Enter"});
            ASSERT_TRUE(tmux.wait_for(kPrompt)) << tmux.screen();
            EXPECT_EQ(test::read_file(ran), "second\n");
            tmux.keys({"Enter"});
        }
        EXPECT_EQ(journey.wait_end(), 0) << c.escdelay << "\n" << tmux.screen();
        if (!c.arrow) {
            EXPECT_FALSE(test::exists(ran)) << "the Escape dismissed the menu";
        }
    }
}

TEST_F(TerminalTest, LettersTypedInTheMenuFilterItOnALineOfTheirOwn)
{
    std::string out = fJourney.folder() + "/ran";
    for (const char* name :
         {"long listing", "received", "remove backups", "disk usage", "Übersicht"})
        put(name, "echo " + test::sh_quote(name) + " > " + test::sh_quote(out));
    fJourney.start({program("run-addon"), program("Kestrune")});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    tmux.type("re");
    ASSERT_TRUE(tmux.wait_for("> re")) << screen();
    std::vector<std::string> rows = box_rows(screen());
    ASSERT_EQ(rows.size(), 4u) << screen();
    EXPECT_EQ(rows[0], "received");
    EXPECT_EQ(rows[1], "remove backups");
    EXPECT_EQ(rows[2], "---");
    EXPECT_EQ(rows[3].substr(0, 4), "> re");
    EXPECT_EQ(rows[3].substr(rows[3].size() - 3), "2/6") << "two of the six entries";
    EXPECT_EQ(tmux.reversed(), std::vector<std::string>{"received"});
    // ^N and ^P move as Down and Up do.
    tmux.keys({"C-n"});
    ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
        return tmux.reversed() == std::vector<std::string>{"remove backups"};
    })) << screen();
    tmux.keys({"C-p"});
    ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
        return tmux.reversed() == std::vector<std::string>{"received"};
    })) << screen();
    // Backspace edits the letters.
    tmux.keys({"BSpace"});
    tmux.type("em");
    ASSERT_TRUE(tmux.wait_for("> rem ")) << screen();
    EXPECT_EQ(box_rows(screen()).front(), "remove backups") << screen();
    // Escape takes the letters away first, and the menu stays, its selection kept.
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.wait_gone("> rem")) << screen();
    EXPECT_EQ(box_rows(screen()).size(), 7u) << screen();
    EXPECT_EQ(tmux.reversed(), std::vector<std::string>{"remove backups"});
    // Letters beyond ASCII, case aside; and letters that match nothing say so, whole, and
    // leave nothing to choose.
    tmux.type("ü");
    ASSERT_TRUE(tmux.wait_for("> ü ")) << screen();
    EXPECT_EQ(box_rows(screen()).front(), "Übersicht") << screen();
    tmux.type("qz");
    ASSERT_TRUE(tmux.wait_for("nothing matches")) << screen();
    tmux.keys({"Enter", "BSpace", "BSpace", "Escape"});
    ASSERT_TRUE(tmux.wait_gone("> ")) << screen();
    EXPECT_EQ(tmux.reversed(), std::vector<std::string>{"Übersicht"});
    // A pause in the typing takes them away too.
    tmux.type("lo");
    ASSERT_TRUE(tmux.wait_for("> lo")) << screen();
    ASSERT_TRUE(tmux.wait_gone("> lo")) << screen();
    EXPECT_EQ(tmux.reversed(), std::vector<std::string>{"long listing"});
    // ^G leaves the menu without choosing.
    tmux.keys({"C-g"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_FALSE(test::exists(out));
    expect_terminal_as_found();
}

TEST_F(TerminalTest, APopUpFieldsListTakesTheKeysOfTheMenu)
{
    put("disk usage", "du -sh $$$filepathlist$$$");
    put("long listing", "ls -l $$$filenamelist$$$");
    fJourney.start({program("Kestrune")});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("[  Save  ]")) << screen();
    tmux.keys({"Up", "Space"});
    ASSERT_TRUE(tmux.wait_for("✓ New")) << screen();
    // ^N, and ^G closes the list without choosing.
    tmux.keys({"C-n", "C-g"});
    ASSERT_TRUE(tmux.wait_gone("✓ New")) << screen();
    EXPECT_NE(screen().find("[New "), std::string::npos) << screen();
    // The letters filter it; Enter chooses.
    tmux.keys({"Space"});
    ASSERT_TRUE(tmux.wait_for("✓ New")) << screen();
    tmux.type("list");
    ASSERT_TRUE(tmux.wait_for("> list")) << screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("[ls -l $$$filenamelist$$$")) << screen();
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    expect_terminal_as_found();
}

TEST_F(TerminalTest, AMenuLongerThanTheScreenScrolls)
{
    for (int i = 0; i < 100; i++)
        put("command " + std::to_string(i), "true");
    fJourney.start({program("run-addon"), program("Kestrune")});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("▼")) << screen();
    std::vector<std::string> rows = box_rows(screen());
    EXPECT_EQ(rows.size(), 22u) << "the list fills the screen and no more:\n" << screen();
    EXPECT_EQ(screen().find(kEdit), std::string::npos) << screen();
    // The last item is reached, and chosen.
    tmux.keys({"End"});
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    EXPECT_NE(screen().find("▲"), std::string::npos) << screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    expect_terminal_as_found();
}

TEST_F(TerminalTest, KeysTypedAheadWaitForTheMenu)
{
    std::string out = fJourney.folder() + "/ran";
    put("alpha", "true");
    put("touch", "touch " + test::sh_quote(out));
    fJourney.start({program("run-addon"), program("Kestrune")});
    test::Tmux& tmux = fJourney.terminal();
    // At once, before anything is on screen.
    tmux.type("t");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for(kPrompt)) << screen();
    EXPECT_TRUE(test::exists(out));
    tmux.keys({"Enter"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    expect_terminal_as_found();
}

TEST_F(TerminalTest, TheEditorFromTheMenuPreviewsAndRunsOnTheSelection)
{
    std::string out = fJourney.folder() + "/received";
    put("names", "printf '%s\\0' $$$filenamelist$$$ > " + test::sh_quote(out));
    std::vector<std::string> paths = start_menu_on_selection();
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    tmux.keys({"End", "Enter"});
    ASSERT_TRUE(tmux.wait_for("Kestrune")) << screen();
    // The widgets in their order, with their texts; Run is the default button.
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    std::vector<std::string> rows = box_rows(screen());
    ASSERT_EQ(rows.size(), 5u) << screen();
    EXPECT_EQ(rows[0].substr(0, rows[0].find("[")), "Commands ");
    EXPECT_NE(rows[0].find("[New "), std::string::npos) << rows[0];
    EXPECT_EQ(rows[2].front(), '[');
    EXPECT_EQ(rows[4], "[ About ]  [ Delete ]  [ Save ]  [ Preview ]  [<Run>]");

    // The pop-up field opens its list at the marked item and loads the chosen command.
    tmux.keys({"BTab", "Space"});
    ASSERT_TRUE(tmux.wait_for("✓ New")) << screen();
    tmux.keys({"Down", "Down", "Enter"});
    // Shown from its start.
    ASSERT_TRUE(tmux.wait_for("[printf '%s\\0' $$$filenamelist$$$ > ")) << screen();

    // Preview shows the expanded text; the field keeps the placeholders.
    tmux.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Space"});
    ASSERT_TRUE(tmux.wait_for("This is how the command will look, if run:")) << screen();
    std::string expanded = "printf '%s\\0' \"two words.txt\" \"it's \\\"quoted\\\"\" "
                           "\"\\$HOME and \\`x\\`\" \"back\\\\slash\" \"größe 日本\" > " +
                           test::sh_quote(out);
    std::vector<std::string> shown =
        kit::cells::wrap("This is how the command will look, if run:\n" + expanded, 60);
    shown.insert(shown.end(), {"", "[ Ok ]"});
    std::vector<std::string> seen = test::box_text(screen(), "This is how");
    if (!seen.empty())
        seen.back().erase(0, seen.back().find_first_not_of(' '));
    EXPECT_EQ(seen, shown) << screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_gone("This is how")) << screen();

    // Enter in the text field presses the default button, Run: the command gets the terminal,
    // then the window comes back.
    tmux.keys({"BTab", "BTab", "BTab", "BTab", "Enter"});
    ASSERT_TRUE(tmux.wait_for(kPrompt)) << screen();
    std::vector<std::string> names;
    for (const std::string& path : paths)
        names.push_back(path.substr(path.rfind('/') + 1));
    EXPECT_EQ(split0(test::read_file(out)), names);
    tmux.keys({"q"});
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_EQ(fJourney.err(), "");
    expect_terminal_as_found();
}

TEST_F(TerminalTest, KeysTypedDuringACommandAreNotTheAnswerToThePromptAndResizesCount)
{
    // The command runs until the test lets it end, so that keys and resizes come meanwhile.
    std::string go = fJourney.folder() + "/go";
    put("slow",
        "echo STARTED; while [ ! -e " + test::sh_quote(go) + " ]; do sleep 0.05; done; echo DONE");
    start_menu_on_selection();
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    tmux.keys({"End", "Enter"});
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    tmux.keys({"BTab", "Space"});
    ASSERT_TRUE(tmux.wait_for("✓ New")) << screen();
    tmux.keys({"Down", "Enter", "Tab"});
    ASSERT_TRUE(tmux.wait_for("[echo STARTED")) << screen();
    tmux.keys({"Enter"}); // Run
    ASSERT_TRUE(tmux.wait_for("STARTED\n")) << screen();
    // Typed ahead while it runs, and a new size.
    tmux.keys({"Enter"});
    tmux.resize(70, 22);
    test::write_file(go, "");
    ASSERT_TRUE(tmux.wait_for(kPrompt)) << screen();
    EXPECT_NE(screen().find("DONE"), std::string::npos) << screen();
    // Another size while the prompt shows; then the key that answers it. Had the Enter
    // answered it, this "q" would be typed into the editor's field.
    tmux.resize(60, 20);
    tmux.type("q");
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    std::vector<std::string> rows = box_rows(screen());
    ASSERT_EQ(rows.size(), 5u) << screen();
    EXPECT_EQ(rows[2].rfind("[echo STARTED", 0), 0u) << screen();
    EXPECT_EQ(rows[4], "[ About ]  [ Delete ]  [ Save ]  [ Preview ]  [<Run>]") << screen();
    for (const std::string& row : rows_of(screen()))
        EXPECT_LE(kit::cells::width(row), 60) << screen();
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    expect_terminal_as_found();
}

TEST_F(TerminalTest, ControlZGoesBackToTheShellAndFgBringsTheWindowBack)
{
    // From an interactive shell with job control, as a user has it: the program as a job of its
    // own, and inside a file manager's shell command, where the others of the job stop at once
    // and the shell takes the terminal back before the program has put it back. Each stop and
    // fg is tried a few times there, since the program is racing the shell.
    struct Case {
        std::string line;
        int stops;
    };
    std::string kestrune = test::sh_quote(program("Kestrune"));
    for (const Case& c :
         {Case{kestrune, 1}, Case{"sh -c " + test::sh_quote(kestrune + "; true"), 4}}) {
        TerminalJourney journey;
        journey.errors_on_terminal();
        journey.start({"/bin/bash", "--norc", "--noprofile", "-i"}, "PS1='shell> '");
        test::Tmux& tmux = journey.terminal();
        ASSERT_TRUE(tmux.wait_for("shell>")) << tmux.screen();
        std::string shellModes = journey.folder() + "/stty.shell";
        tmux.type("stty -g > " + test::sh_quote(shellModes) + "; " + c.line);
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_for("[  Save  ]")) << tmux.screen();
        tmux.type("typed");
        ASSERT_TRUE(tmux.wait_for("[typed")) << tmux.screen();
        for (int stop = 0; stop < c.stops; stop++) {
            tmux.keys({"C-z"});
            ASSERT_TRUE(tmux.wait_until([&](const std::string& s) {
                return s.find("┌") == std::string::npos &&
                       s.rfind("shell> ") != std::string::npos &&
                       s.find("Stopped") != std::string::npos;
            })) << c.line
                << "\n"
                << tmux.screen();
            // The shell has the terminal in the modes it had before the program.
            std::string stopped = journey.folder() + "/stty.stopped";
            unlink(stopped.c_str());
            tmux.type("stty -g > " + test::sh_quote(stopped) + "; clear");
            tmux.keys({"Enter"});
            ASSERT_TRUE(tmux.wait_until([&](const std::string&) {
                return !test::read_file(stopped).empty();
            })) << tmux.screen();
            EXPECT_EQ(test::read_file(stopped), test::read_file(shellModes));
            tmux.type("fg");
            tmux.keys({"Enter"});
            ASSERT_TRUE(tmux.wait_for("[  Save  ]")) << c.line << "\n" << tmux.screen();
            tmux.type("!");
            std::string typed = "[typed" + std::string(static_cast<size_t>(stop + 1), '!');
            ASSERT_TRUE(tmux.wait_for(typed)) << c.line << "\n"
                                              << tmux.screen() << "the window takes keys again";
        }
        tmux.keys({"C-c"});
        ASSERT_TRUE(tmux.wait_gone("┌")) << tmux.screen();
        tmux.type("exit");
        tmux.keys({"Enter"});
        EXPECT_EQ(journey.wait_end(), 0) << tmux.screen();
    }
}

TEST_F(TerminalTest, AfterAStopAndFgTheKeysAreTheProgramsAgain)
{
    // The shell has the terminal in its own modes (a line, echoed) while the program is stopped:
    // by ^Z, or by SIGSTOP from outside, which the program cannot see coming. Back in a window
    // or at "Press a key to continue", each key goes to the program again at once.
    put("done", "echo DONE");
    fJourney.errors_on_terminal();
    fJourney.start({"/bin/bash", "--norc", "--noprofile", "-i"}, "PS1='shell> '");
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("shell>")) << screen();
    auto last_row = [](const std::string& s) {
        std::vector<std::string> rows = rows_of(s);
        while (!rows.empty() && rows.back().find_first_not_of(' ') == std::string::npos)
            rows.pop_back();
        return rows.empty() ? std::string() : rows.back();
    };
    auto stop_and_fg = [&](bool fromOutside) {
        if (fromOutside)
            signal_program(SIGSTOP);
        else
            tmux.keys({"C-z"});
        ASSERT_TRUE(tmux.wait_for("Stopped")) << screen();
        tmux.type("clear; fg");
        tmux.keys({"Enter"});
    };
    for (bool fromOutside : {false, true}) {
        tmux.type(test::sh_quote(program("run-addon")) + " " + test::sh_quote(program("Kestrune")));
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
        // In the menu: a letter filters it (echoed by the terminal, it would stand alone).
        ASSERT_NO_FATAL_FAILURE(stop_and_fg(fromOutside));
        ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
        tmux.type("do");
        ASSERT_TRUE(tmux.wait_for("> do ")) << fromOutside << "\n" << screen();
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_for(kPrompt)) << screen();
        // At the prompt: one key answers it, not a line ended by Enter.
        ASSERT_NO_FATAL_FAILURE(stop_and_fg(fromOutside));
        ASSERT_TRUE(tmux.wait_until([&](const std::string& s) { return last_row(s) == kPrompt; }))
            << screen();
        tmux.keys({"Space"});
        ASSERT_TRUE(tmux.wait_until([&](const std::string& s) {
            return last_row(s).rfind("shell>", 0) == 0;
        })) << fromOutside
            << "\n"
            << screen();
        tmux.type("clear");
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_gone("Stopped")) << screen();
    }
    tmux.type("exit");
    tmux.keys({"Enter"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
}

TEST_F(TerminalTest, ControlZWithNoShellToGoBackToChangesNothing)
{
    // Started by a script without job control (its process group is orphaned): stopping would
    // leave nobody to continue the program.
    fJourney.start({program("Kestrune")});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("[  Save  ]")) << screen();
    tmux.type("a");
    tmux.keys({"C-z"});
    tmux.type("b");
    ASSERT_TRUE(tmux.wait_for("[ab ")) << screen();
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    expect_terminal_as_found();
}

TEST_F(TerminalTest, APasteIsTextAndNeverAKeyMarkedByTheTerminalOrNot)
{
    std::string out = fJourney.folder() + "/ran";
    put("touch", "touch " + test::sh_quote(out));
    const std::string pasted = "echo FIRST $$$filenamelist$$$\necho SECOND";
    const std::string shown = "echo FIRST $$$filenamelist$$$^Jecho SECOND";
    start_menu_on_selection();
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    // Into the menu: nothing, neither a choice nor letters to filter by.
    tmux.paste(pasted, true);
    tmux.type("t");
    ASSERT_TRUE(tmux.wait_for("> t ")) << screen();
    EXPECT_EQ(screen().find("> e"), std::string::npos) << screen();
    tmux.keys({"BSpace"});
    ASSERT_TRUE(tmux.wait_gone("> t")) << screen();
    tmux.keys({"End", "Enter"});
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    // Into the editor's field, marked and then not: the text with its line break, shown as ^J;
    // Run, the default button, is not pressed.
    for (bool marked : {true, false}) {
        tmux.paste(pasted, marked);
        ASSERT_TRUE(tmux.wait_for("[" + shown)) << marked << "\n" << screen();
        EXPECT_EQ(screen().find(kPrompt), std::string::npos) << screen();
        tmux.keys({"C-u"});
        ASSERT_TRUE(tmux.wait_gone(shown)) << screen();
    }
    // Onto a button, not marked: its blanks and line breaks press nothing.
    tmux.paste(pasted, true);
    ASSERT_TRUE(tmux.wait_for("[" + shown)) << screen();
    tmux.keys({"Tab", "Tab", "Tab"}); // Save
    tmux.paste(pasted, false);
    tmux.keys({"BTab", "BTab", "BTab", "End"});
    tmux.type("!");
    ASSERT_TRUE(tmux.wait_for("SECOND!")) << screen();
    EXPECT_EQ(screen().find("Save As"), std::string::npos) << screen();
    // Saved as typed.
    tmux.keys({"BSpace", "Tab", "Tab", "Tab", "Space"});
    ASSERT_TRUE(tmux.wait_for("Save As...")) << screen();
    tmux.type("two lines");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_gone("Save As...")) << screen();
    EXPECT_EQ(test::read_file(commands() + "/two lines"), pasted);
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_FALSE(test::exists(out)) << "something ran";
    expect_terminal_as_found();
}

TEST_F(TerminalTest, APasteKeepsEveryByteAndLeavesNothingBehindThatPresses)
{
    // Escape waits a short while for the rest of a key's sequence, and a paste is slower.
    start_menu_on_selection("ESCDELAY=50");
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    tmux.keys({"End", "Enter"});
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    // Not marked: empty lines between the lines are line breaks too, not Enters that run it.
    tmux.paste("echo a\n\n\necho b", false);
    ASSERT_TRUE(tmux.wait_for("[echo a^J^J^Jecho b ")) << screen();
    EXPECT_EQ(screen().find(kPrompt), std::string::npos) << screen();
    // A paste at the prompt answers it, and what is left of it is no input for the window,
    // whose Run would otherwise be pressed by its last line break.
    tmux.keys({"C-u"});
    tmux.type("echo RAN >> ran");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for(kPrompt)) << screen();
    tmux.paste(std::string(150, 'p') + "\n" + std::string(150, 'q') + "\n", false);
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    tmux.type("!");
    ASSERT_TRUE(tmux.wait_for("[echo RAN >> ran! ")) << screen();
    EXPECT_EQ(test::read_file(fJourney.file("ran")), "RAN\n");
    // Marked: escape sequences, DEL and a tab in the text stay as they are, and are stored so.
    const std::string pasted = "a\x1b[Ab\x7f"
                               "c\x1bOBd\te\x1b[201x";
    tmux.keys({"C-u"});
    tmux.paste(pasted, true);
    ASSERT_TRUE(tmux.wait_for("[a^[[Ab^?c^[OBd^Ie^[[201x ")) << screen();
    // A marked paste that comes in pieces, its marks cut too, each later than ESCDELAY: still
    // one paste, up to its end mark.
    tmux.type("\x1b[200~");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tmux.type("\rmore\x1b[20");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tmux.type("1~!");
    ASSERT_TRUE(tmux.wait_for("[a^[[Ab^?c^[OBd^Ie^[[201x^Jmore! ")) << screen();
    tmux.keys({"BSpace"});
    tmux.keys({"Tab", "Tab", "Tab", "Space"}); // Save, with "New" marked
    ASSERT_TRUE(tmux.wait_for("Save As...")) << screen();
    tmux.type("pasted");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_gone("Save As...")) << screen();
    EXPECT_EQ(test::read_file(commands() + "/pasted"), pasted + "\nmore");
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    expect_terminal_as_found();
}

TEST_F(TerminalTest, APasteIntoSolvanesEditorIsSavedAsPasted)
{
    std::string copy = fJourney.file("Tidy up");
    ASSERT_NO_FATAL_FAILURE(make_solvane_copy(copy, "CSTR"));
    fJourney.start({copy});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("[<Save>]")) << screen();
    tmux.paste("echo one\necho two", true);
    ASSERT_TRUE(tmux.wait_for("[echo one^Jecho two")) << screen();
    tmux.keys({"Enter"}); // Save, and the window closes
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_EQ(stored_value(copy), "CSTRecho one\necho two");
    expect_terminal_as_found();
}

TEST_F(TerminalTest, TheSaveAsDialogIsModalAndStoresTheNewCommand)
{
    fJourney.start({program("Kestrune")}, "", "");
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("[  Save  ]")) << screen();
    // UTF-8 and the editing keys: "X" deleted, "-öö" typed in the middle, one "ö" taken back.
    tmux.type("wc Xl");
    tmux.keys({"Left", "Left", "DC"});
    tmux.type("-öö");
    tmux.keys({"BSpace", "End"});
    ASSERT_TRUE(tmux.wait_for("[wc -öl ")) << screen();
    tmux.keys({"Tab", "Tab", "Tab", "Space"}); // Save, with "New" marked
    ASSERT_TRUE(tmux.wait_for("Save As...")) << screen();
    ASSERT_TRUE(tmux.wait_for("[<Save>]")) << screen();
    // An empty name is refused with an alert; the dialog stays.
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Please enter a filename!")) << screen();
    std::vector<std::string> alert = test::box_text(screen(), "Please");
    ASSERT_EQ(alert.size(), 4u) << screen();
    EXPECT_EQ(alert[0], "Please enter a filename!");
    EXPECT_EQ(alert[1] + alert[2], "");
    EXPECT_EQ(alert[3].substr(alert[3].find_first_not_of(' ')), "[ Ok ]");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_gone("Please enter")) << screen();
    // The editor below takes no keys: F6 and typing go to the dialog.
    tmux.keys({"F6"});
    tmux.type("wörds");
    ASSERT_TRUE(tmux.wait_for("[wörds")) << screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_gone("Save As...")) << screen();
    ASSERT_TRUE(tmux.wait_for("[wörds ")) << screen() << "the new command is marked";
    EXPECT_EQ(test::read_file(commands() + "/wörds"), "wc -öl");
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_EQ(fJourney.err(), "");
    expect_terminal_as_found();
}

TEST_F(TerminalTest, SolvanesEditorShowsTheCopysCommandAndSavesIt)
{
    std::string copy = fJourney.file("Tidy up");
    ASSERT_NO_FATAL_FAILURE(make_solvane_copy(copy, "CSTRrm -f *.o"));
    fJourney.start({copy});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("[rm -f *.o ")) << screen();
    std::string all = screen();
    EXPECT_NE(all.find("┌─ Tidy up ─"), std::string::npos) << all;
    EXPECT_NE(all.find("Command"), std::string::npos) << all;
    EXPECT_NE(all.find("[ About ]  [<Save>]"), std::string::npos) << all;
    // About shows its text; Escape answers an alert with one button.
    tmux.keys({"Tab", "Space"});
    ASSERT_TRUE(tmux.wait_for("Solvane 001")) << screen();
    EXPECT_NE(screen().find("[ Oki ]"), std::string::npos) << screen();
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.wait_gone("Solvane 001")) << screen();
    // Enter in the field is Save, the default button: the window closes.
    tmux.keys({"BTab", "End"});
    tmux.type(" *.a");
    tmux.keys({"Enter"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_EQ(stored_value(copy), "CSTRrm -f *.o *.a");
    EXPECT_EQ(fJourney.err(), "");
    expect_terminal_as_found();
}

TEST_F(TerminalTest, ResizingRedrawsAndATooSmallTerminalSaysSo)
{
    fJourney.start({program("run-addon"), program("Kestrune")});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    tmux.keys({"End", "Enter"});
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    // Narrower, the window is laid out again; lower still, it cannot be shown.
    tmux.resize(40, 6);
    ASSERT_TRUE(tmux.wait_for("The terminal is too small")) << screen();
    EXPECT_NE(screen().find("needs 40x8 cells, it has 40x6."), std::string::npos) << screen();
    EXPECT_EQ(screen().find("[<Run>]"), std::string::npos) << screen();
    tmux.resize(100, 30);
    ASSERT_TRUE(tmux.wait_for("[<Run>]")) << screen();
    EXPECT_EQ(screen().find("too small"), std::string::npos) << screen();
    // An alert's text is wrapped again for each new width, narrower and wider.
    tmux.type("echo");
    tmux.keys({"Tab", "Tab", "Tab", "Tab", "Space"}); // Preview
    const std::string first = "This is how the command will look, if run:";
    ASSERT_TRUE(tmux.wait_for(first)) << screen();
    tmux.resize(40, 20);
    ASSERT_TRUE(tmux.wait_until([](const std::string& s) {
        return s.find("This is how the command will look,") != std::string::npos &&
               s.find("│ if run:") != std::string::npos;
    })) << screen();
    for (const std::string& row : rows_of(screen()))
        EXPECT_LE(kit::cells::width(row), 40) << screen();
    tmux.resize(100, 30);
    ASSERT_TRUE(tmux.wait_for(first)) << screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_gone(first)) << screen();
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    expect_terminal_as_found();
}

// Both editors in a pane of 40 columns, the width of a split: laid out again for it, whole, and
// working as they do wider.
TEST(NarrowTerminal, BothEditorsAreWholeAndWorkInFortyColumns)
{
    test::Watchdog watchdog(std::chrono::seconds(110));
    auto within = [](const std::string& screen) {
        for (const std::string& row : rows_of(screen))
            EXPECT_LE(kit::cells::width(row), 40) << screen;
    };
    {
        TerminalJourney journey(40, 20);
        std::string commands = journey.settings() + "/Ovelsted-Kestrune";
        mkdir(commands.c_str(), 0755);
        std::string out = journey.folder() + "/ran";
        test::write_file(commands + "/list", "echo $$$filenamelist$$$ > " + test::sh_quote(out));
        test::write_file(journey.file("a file"), "");
        journey.start({program("run-addon"), program("Kestrune"), journey.file("a file")});
        test::Tmux& tmux = journey.terminal();
        ASSERT_TRUE(tmux.wait_for(kEdit)) << tmux.screen();
        tmux.keys({"End", "Enter"});
        ASSERT_TRUE(tmux.wait_for("[<Run>]")) << tmux.screen();
        std::vector<std::string> rows = box_rows(tmux.screen());
        ASSERT_EQ(rows.size(), 6u) << tmux.screen();
        EXPECT_EQ(rows[0].substr(0, 10), "Commands [");
        EXPECT_EQ(rows[4], "[ About ]  [ Delete ]  [ Save ]");
        EXPECT_EQ(rows[5], "[ Preview ]  [<Run>]");
        within(tmux.screen());
        // The command loaded, its end hidden and marked; Preview's alert, and Run.
        tmux.keys({"BTab", "Space"});
        ASSERT_TRUE(tmux.wait_for("✓ New")) << tmux.screen();
        tmux.keys({"Down", "Down", "Enter"});
        ASSERT_TRUE(tmux.wait_for("[echo $$$filenamelist$$$ > ")) << tmux.screen();
        EXPECT_NE(tmux.screen().find("›"), std::string::npos) << tmux.screen();
        tmux.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Space"});
        ASSERT_TRUE(tmux.wait_for("This is how")) << tmux.screen();
        within(tmux.screen());
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_gone("This is how")) << tmux.screen();
        tmux.keys({"Tab", "Space"});
        ASSERT_TRUE(tmux.wait_for(kPrompt)) << tmux.screen();
        EXPECT_EQ(test::read_file(out), "a file\n");
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_for("[<Run>]")) << tmux.screen();
        tmux.keys({"C-c"});
        EXPECT_EQ(journey.wait_end(), 0) << tmux.screen();
    }
    {
        TerminalJourney journey(40, 20);
        std::string copy = journey.file("Tidy up");
        ASSERT_EQ(test::run_process({"/bin/cp", "-a", program("Solvane"), copy}).status, 0);
        std::string value = "CSTRrm -f *.o";
        ASSERT_EQ(setxattr(copy.c_str(), "user.sv:command", value.data(), value.size(), 0), 0);
        journey.start({copy});
        test::Tmux& tmux = journey.terminal();
        ASSERT_TRUE(tmux.wait_for("[<Save>]")) << tmux.screen();
        EXPECT_NE(tmux.screen().find("[ About ]  [<Save>] │"), std::string::npos)
            << "the buttons stay at the right:\n"
            << tmux.screen();
        within(tmux.screen());
        tmux.keys({"End"});
        tmux.type(" *.a");
        tmux.keys({"Enter"});
        EXPECT_EQ(journey.wait_end(), 0) << tmux.screen();
        char stored[64] = {};
        ssize_t length = getxattr(copy.c_str(), "user.sv:command", stored, sizeof(stored));
        EXPECT_EQ(std::string(stored, length > 0 ? static_cast<size_t>(length) : 0),
                  "CSTRrm -f *.o *.a");
    }
    {
        // Narrower still: a field scrolled into the middle of its text marks both sides, and
        // the save-as dialog is whole, its title too (not cut at its trailing blanks).
        TerminalJourney journey(20, 12);
        journey.start({program("Kestrune")});
        test::Tmux& tmux = journey.terminal();
        ASSERT_TRUE(tmux.wait_for("[  Save  ]")) << tmux.screen();
        const std::string typed = "echo 0123456789abcdefghij";
        tmux.type(typed);
        tmux.keys({"Home"});
        for (int i = 0; i < 15; i++)
            tmux.keys({"Right"});
        ASSERT_TRUE(tmux.wait_until([](const std::string& s) {
            return s.find("‹") != std::string::npos && s.find("›") != std::string::npos;
        })) << tmux.screen();
        tmux.keys({"Tab", "Tab", "Tab", "Space"}); // Save, with "New" marked
        ASSERT_TRUE(tmux.wait_for("┌─ Save As... ─")) << tmux.screen();
        ASSERT_TRUE(tmux.wait_for("[<Save>]")) << tmux.screen();
        within(tmux.screen());
        tmux.type("narrow");
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_gone("Save As...")) << tmux.screen();
        EXPECT_EQ(test::read_file(journey.settings() + "/Ovelsted-Kestrune/narrow"), typed);
        tmux.keys({"C-c"});
        EXPECT_EQ(journey.wait_end(), 0) << tmux.screen();
    }
}

TEST_F(TerminalTest, TheTerminalIsPutBackWhenTheProgramIsKilledOrTheCommandWrecksIt)
{
    // A command that leaves the terminal raw and without echo, then crashes.
    put("wreck", "stty raw -echo; kill -SEGV $$");
    fJourney.start({program("run-addon"), program("Kestrune")});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for(kPrompt)) << screen();
    tmux.keys({"Enter"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    expect_terminal_as_found();
}

TEST_F(TerminalTest, ASignalThatEndsTheProgramPutsTheTerminalBack)
{
    fJourney.start({program("Kestrune")});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("[  Save  ]")) << screen();
    ASSERT_NO_FATAL_FAILURE(signal_program(SIGTERM));
    EXPECT_EQ(fJourney.wait_end(), 128 + SIGTERM) << screen();
    expect_terminal_as_found();
}

TEST_F(TerminalTest, TheProgramsOwnOutputWaitsUntilTheScreenIsPutAway)
{
    // Standard output is the terminal, standard input is not: the window still comes up on the
    // controlling terminal, and the editor's lines appear only once it is gone.
    fJourney.start({program("Kestrune")}, "</dev/null", "");
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("[  Save  ]")) << screen();
    tmux.keys({"Tab", "Tab", "Tab", "Space"});
    ASSERT_TRUE(tmux.wait_for("Save As...")) << screen();
    tmux.keys({"Escape"}); // closes the dialog, as Cancel would
    ASSERT_TRUE(tmux.wait_gone("Save As...")) << screen();
    tmux.keys({"Escape"}); // and not the editor, which still takes keys: Save again
    tmux.keys({"Space"});
    ASSERT_TRUE(tmux.wait_for("Save As...")) << screen();
    tmux.keys({"Escape"});
    ASSERT_TRUE(tmux.wait_gone("Save As...")) << screen();
    EXPECT_EQ(screen().find("window::MessageReceived()"), std::string::npos) << screen();
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_NE(screen().find("window::MessageReceived()"), std::string::npos) << screen();
    EXPECT_NE(screen().find("window destructor"), std::string::npos) << screen();
    expect_terminal_as_found();
}

TEST_F(TerminalTest, AnUnknownTerminalTypeIsSaidAndNothingHangs)
{
    put("one", "true");
    fJourney.start({program("Kestrune")}, "TERM=no-such-terminal", "");
    // The editor could not be shown, and nothing else was: the program has failed.
    EXPECT_EQ(fJourney.wait_end(), 1) << screen();
    EXPECT_NE(fJourney.err().find("terminal display: cannot show the window \"Kestrune\": the "
                                  "terminal type \"no-such-terminal\" (TERM) has no terminfo "
                                  "description\n"),
              std::string::npos)
        << fJourney.err();
    EXPECT_EQ(test::read_file(commands() + "/one"), "true");
    expect_terminal_as_found();
}

TEST_F(TerminalTest, AHangUpClosesTheWindowsWithoutSavingAndTheProgramEnds)
{
    put("one", "true");
    std::string copy = fJourney.file("Tidy up");
    ASSERT_NO_FATAL_FAILURE(make_solvane_copy(copy, "CSTRecho kept"));
    fJourney.start({copy});
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("[echo kept ")) << screen();
    tmux.type(" and changed");
    ASSERT_TRUE(tmux.wait_for("and changed")) << screen();
    tmux.hang_up();
    // The message goes to standard error, a file here.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string said;
    while (std::chrono::steady_clock::now() < deadline) {
        said = fJourney.err();
        if (said.find("hung up") != std::string::npos &&
            test::run_process({"/usr/bin/pgrep", "-f", "^" + copy}).status != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(said, "terminal display: the terminal has hung up; the windows on it are closed "
                    "without saving\n");
    EXPECT_NE(test::run_process({"/usr/bin/pgrep", "-f", "^" + copy}).status, 0)
        << "the program still runs";
    EXPECT_EQ(stored_value(copy), "CSTRecho kept");
    EXPECT_EQ(test::read_file(commands() + "/one"), "true");
}

TEST_F(TerminalTest, AnAddOnCallThatShowsNothingLoadsNoCurses)
{
    // Solvane with a stored command, at a terminal: the command looks at the host's libraries.
    std::string copy = fJourney.file("Count");
    std::string count = fJourney.folder() + "/count";
    ASSERT_NO_FATAL_FAILURE(make_solvane_copy(
        copy, "CSTRgrep -c -e libkits_terminal -e libncurses /proc/$PPID/maps > " +
                  test::sh_quote(count) + "; true"));
    test::write_file(fJourney.file("selected"), "");
    fJourney.start({program("run-addon"), copy, fJourney.file("selected")});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_EQ(test::read_file(count), "0\n") << "the terminal display was loaded";
    EXPECT_EQ(fJourney.err(), "");
    expect_terminal_as_found();
}

TEST_F(TerminalTest, ADesktopThatCannotBeReachedLeavesTheTerminalAndSaysWhyAfterwards)
{
    // An X display with no server behind it: the editor comes up on the terminal.
    std::string x11 = test::x_display_without_server();
    fJourney.errors_on_terminal();
    fJourney.start({program("Kestrune")}, "DISPLAY=" + x11);
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for("[  Save  ]")) << screen();
    EXPECT_EQ(screen().find("desktop display"), std::string::npos) << screen();
    tmux.keys({"C-c"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    EXPECT_NE(tmux.joined_screen().find("desktop display: cannot connect to the X display \"" +
                                        x11 + "\"; the terminal display is used instead\n"),
              std::string::npos)
        << tmux.joined_screen();
    expect_terminal_as_found();
    // A terminal that cannot show it either: both say why, and nothing claims to be used.
    TerminalJourney dumb;
    dumb.start({program("Kestrune")}, "DISPLAY=" + x11 + " TERM=dumb");
    EXPECT_EQ(dumb.wait_end(), 1) << dumb.terminal().screen();
    EXPECT_EQ(dumb.err(), "terminal display: cannot show the window \"Kestrune\": the terminal "
                          "type \"dumb\" cannot move its cursor\n"
                          "desktop display: cannot connect to the X display \"" +
                              x11 + "\"\n");
}

TEST_F(TerminalTest, AStaleWaylandDisplayLeavesTheTerminalForTheMenu)
{
    // WAYLAND_DISPLAY names a compositor that is gone: Qt would end the process.
    std::string out = fJourney.folder() + "/ran";
    put("touch", "touch " + test::sh_quote(out));
    fJourney.errors_on_terminal();
    fJourney.start({program("run-addon"), program("Kestrune")},
                   "WAYLAND_DISPLAY=wayland-gone XDG_RUNTIME_DIR=" +
                       test::sh_quote(fJourney.folder()));
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for(kPrompt)) << screen();
    EXPECT_TRUE(test::exists(out));
    // Said when the screen was put away for the command.
    EXPECT_NE(tmux.joined_screen().find("desktop display: cannot connect to the Wayland display "
                                        "\"wayland-gone\"; the terminal display is used instead"),
              std::string::npos)
        << tmux.joined_screen();
    tmux.keys({"Enter"});
    EXPECT_EQ(fJourney.wait_end(), 0) << screen();
    expect_terminal_as_found();
}

TEST(TerminalChoice, WithoutAControllingTerminalTheTerminalDisplaySaysWhyAndTheProgramFails)
{
    test::Watchdog watchdog(std::chrono::seconds(60));
    test::TempDir dir;
    test::ProcessResult result = test::run_process(
        {program("Kestrune")},
        {"UI_TERMINAL=1", "UI_SCRIPT=", "DISPLAY=", "XDG_CONFIG_HOME=" + dir.path()});
    // It could show nothing at all: as on the desktop and with no display, that is a failure.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("terminal display: cannot show the window \"Kestrune\": cannot open "
                              "the terminal (/dev/tty): No such device or address\n"),
              std::string::npos)
        << result.err;
}

} // namespace
