// The journeys from real terminal file managers (lf, ranger, nnn, mc) in tmux, each configured with
// the snippet from docs/snippets: files are selected in the file manager, the key is pressed,
// Kestrune's menu or a Solvane copy runs a command on them, and the file manager is whole again
// afterwards, the terminal's modes as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "Tmux.h"

namespace {

using test::TerminalJourney;

const std::string kEdit = "Edit\xE2\x80\xA6";

std::string program(const std::string& name) { return test::build_dir() + "/bin/" + name; }
std::string snippet(const std::string& name)
{
    return test::read_file(std::string(KIT_SOURCE_DIR) + "/docs/snippets/" + name);
}

// Five awkward names are selected, the sixth is not. The digits keep one order in every file
// manager's listing.
const std::vector<std::string> kSelected = {"1 two words.txt", "2 it's \"quoted\"",
                                            "3 $HOME and `x`", "4 back\\slash", "5 größe 日本"};
const std::string kNotSelected = "6 not selected";

struct Manager {
    std::string name;
    std::string program;
    // Puts the snippet where the file manager reads it (config is $XDG_CONFIG_HOME).
    std::function<void(const std::string& config)> install;
    std::string environment;
    // The file manager shows `count` entries selected.
    std::function<bool(const std::string& screen, int count)> shows_selected;
    std::string select_key;
    // Keys that run Kestrune and the Solvane copy; after the first key of each some file
    // managers show what may follow, and only then take the second.
    std::string kestrune_keys, solvane_keys;
    std::string prefix_shown;
    std::string own_prompt; // the file manager's own wait after the Solvane copy's command
    // A key (by its tmux name) that opens the menu the keys above choose from; none: the keys
    // are bound themselves.
    std::string menu_key = "";
    std::string to_first_entry = ""; // a key from where the file manager starts to its first file
    std::string quit_key = "q";
};

void PrintTo(const Manager& manager, std::ostream* out) { *out << manager.name; }

void write_executable(const std::string& path, const std::string& text)
{
    test::write_file(path, text);
    chmod(path.c_str(), 0755);
}

std::vector<Manager> managers()
{
    return {
        {"lf", "/usr/bin/lf",
         [](const std::string& config) {
             mkdir((config + "/lf").c_str(), 0755);
             test::write_file(config + "/lf/lfrc", snippet("lfrc"));
         },
         "",
         [](const std::string& screen, int count) {
             std::string ruler = std::to_string(count) + "   " + std::to_string(count + 1) + "/6";
             return screen.find(ruler) != std::string::npos;
         },
         "Space", "xk", "xs", "", "Press any key to continue"},
        {"ranger", "/usr/bin/ranger",
         [](const std::string& config) {
             mkdir((config + "/ranger").c_str(), 0755);
             test::write_file(config + "/ranger/rc.conf", snippet("rc.conf"));
         },
         "",
         [](const std::string& screen, int count) {
             return screen.find("0/" + std::to_string(count) + "  Mrk") != std::string::npos;
         },
         "Space", "xk", "xs", "shell run-addon", "Press ENTER to continue"},
        {"nnn", "/usr/bin/nnn",
         [](const std::string& config) {
             mkdir((config + "/nnn").c_str(), 0755);
             mkdir((config + "/nnn/plugins").c_str(), 0755);
             write_executable(config + "/nnn/plugins/kestrune", snippet("nnn/kestrune"));
             write_executable(config + "/nnn/plugins/solvane-copy", snippet("nnn/solvane-copy"));
         },
         "NNN_PLUG='k:kestrune;s:solvane-copy'",
         [](const std::string& screen, int count) {
             return screen.find("+" + std::to_string(count) + "  ") != std::string::npos;
         },
         "Space", ";k", ";s", "", "Press Enter to continue"},
        {"mc", "/usr/bin/mc",
         [](const std::string& config) {
             mkdir((config + "/mc").c_str(), 0755);
             test::write_file(config + "/mc/menu", snippet("mc.menu"));
         },
         // Its subshell, as users have it, without the rest of their shell's start-up.
         "SHELL=/bin/bash",
         [](const std::string& screen, int count) {
             std::string files = count == 1 ? " file " : " files ";
             return screen.find("0 B in " + std::to_string(count) + files) != std::string::npos;
         },
         "Insert", "k", "s", "User menu", "Press Enter to continue", "F2", "Down", "F10"},
    };
}

class FileManagerTest : public ::testing::TestWithParam<Manager> {
protected:
    void SetUp() override
    {
        for (const char* dir : {"/home", "/data", "/data/add-ons", "/data/add-ons/file-manager"})
            mkdir((fJourney.folder() + dir).c_str(), 0755);
        for (const std::string& name : kSelected)
            test::write_file(fJourney.file(name), "");
        test::write_file(fJourney.file(kNotSelected), "");
        GetParam().install(fJourney.settings());
    }

    std::string commands() const { return fJourney.settings() + "/Ovelsted-Kestrune"; }
    std::string copy() const { return fJourney.folder() + "/data/add-ons/file-manager/Tidy up"; }
    std::string screen() { return fJourney.terminal().screen(); }

    // The file manager in the files folder, with the user's folders in the journey's.
    void start(const std::string& shown = kNotSelected)
    {
        const Manager& m = GetParam();
        std::string dir = fJourney.folder();
        std::string environment = "HOME=" + test::sh_quote(dir + "/home") +
                                  " XDG_DATA_HOME=" + test::sh_quote(dir + "/data") + " PATH=" +
                                  test::sh_quote(test::build_dir() + "/bin:/usr/bin:/bin") + " " +
                                  m.environment;
        fJourney.start({m.program}, environment);
        ASSERT_TRUE(fJourney.terminal().wait_for(shown)) << screen();
    }

    // Selects the first five entries, one key at a time as a person would.
    void select()
    {
        const Manager& m = GetParam();
        if (!m.to_first_entry.empty())
            fJourney.terminal().keys({m.to_first_entry});
        for (int count = 1; count <= static_cast<int>(kSelected.size()); count++) {
            fJourney.terminal().keys({m.select_key});
            ASSERT_TRUE(fJourney.terminal().wait_until([&](const std::string& s) {
                return m.shows_selected(s, count);
            })) << screen();
        }
    }

    void press(const std::string& keys)
    {
        const Manager& m = GetParam();
        if (!m.menu_key.empty()) {
            fJourney.terminal().keys({m.menu_key});
            ASSERT_TRUE(fJourney.terminal().wait_for(m.prefix_shown)) << screen();
            fJourney.terminal().type(keys);
            return;
        }
        fJourney.terminal().type(keys.substr(0, 1));
        if (!m.prefix_shown.empty()) {
            ASSERT_TRUE(fJourney.terminal().wait_for(m.prefix_shown)) << screen();
        }
        fJourney.terminal().type(keys.substr(1));
    }

    // Back in the file manager, whole: its listing, nothing of the menu or the prompts.
    void expect_file_manager_whole()
    {
        test::Tmux& tmux = fJourney.terminal();
        EXPECT_TRUE(tmux.wait_until([](const std::string& s) {
            return s.find(kNotSelected) != std::string::npos &&
                   s.find("Press") == std::string::npos && s.find(kEdit) == std::string::npos;
        })) << screen();
        for (const std::string& name : kSelected)
            EXPECT_NE(screen().find(name), std::string::npos) << name << "\n" << screen();
    }

    void quit_and_check_modes()
    {
        fJourney.terminal().keys({GetParam().quit_key});
        EXPECT_EQ(fJourney.wait_end(), 0) << screen();
        EXPECT_FALSE(fJourney.modes_before().empty());
        EXPECT_EQ(fJourney.modes_after(), fJourney.modes_before());
    }

    std::vector<std::string> received(const std::string& path)
    {
        std::vector<std::string> names;
        std::string text = test::read_file(path);
        for (size_t from = 0; from < text.size();) {
            size_t end = text.find('\0', from);
            names.push_back(text.substr(from, end - from));
            from = end == std::string::npos ? text.size() : end + 1;
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> selected_paths()
    {
        std::vector<std::string> paths;
        for (const std::string& name : kSelected)
            paths.push_back(fJourney.file(name));
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    test::Watchdog fWatchdog{std::chrono::seconds(110)};
    TerminalJourney fJourney;
};

TEST_P(FileManagerTest, KestrunesMenuRunsACommandOnTheSelection)
{
    std::string out = fJourney.folder() + "/received";
    mkdir(commands().c_str(), 0755);
    test::write_file(commands() + "/received",
                     "printf '%s\\0' $$$filepathlist$$$ > " + test::sh_quote(out));
    test::write_file(commands() + "/long listing", "ls -l $$$filenamelist$$$");
    start();
    select();
    press(GetParam().kestrune_keys);
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    EXPECT_NE(screen().find("│ received "), std::string::npos) << screen();
    EXPECT_NE(screen().find("│ long listing "), std::string::npos) << screen();
    tmux.type("re");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Press a key to continue")) << screen();
    EXPECT_EQ(received(out), selected_paths());
    tmux.keys({"Enter"});
    expect_file_manager_whole();
    quit_and_check_modes();
    EXPECT_EQ(fJourney.err(), "");
}

TEST_P(FileManagerTest, ASolvaneCopyRunsItsCommandOnTheSelection)
{
    std::string out = fJourney.folder() + "/tidied";
    ASSERT_EQ(test::run_process({"/bin/cp", "-a", program("Solvane"), copy()}).status, 0);
    std::string value = "CSTRprintf '%s\\0' $$$filepathlist$$$ > " + test::sh_quote(out);
    ASSERT_EQ(setxattr(copy().c_str(), "user.sv:command", value.data(), value.size(), 0), 0);
    start();
    select();
    press(GetParam().solvane_keys);
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(GetParam().own_prompt)) << screen();
    EXPECT_EQ(received(out), selected_paths());
    tmux.keys({"Enter"});
    expect_file_manager_whole();
    quit_and_check_modes();
    EXPECT_EQ(fJourney.err(), "");
}

TEST_P(FileManagerTest, ANameThatLooksLikeAnOptionIsPassedAsAName)
{
    // Nothing selected: the file under the cursor, the only one, whose name is an option of
    // run-addon's.
    std::string out = fJourney.folder() + "/received";
    for (const std::string& name : kSelected)
        unlink(fJourney.file(name).c_str());
    unlink(fJourney.file(kNotSelected).c_str());
    test::write_file(fJourney.file("--help"), "");
    mkdir(commands().c_str(), 0755);
    test::write_file(commands() + "/received",
                     "printf '%s\\0' $$$filepathlist$$$ > " + test::sh_quote(out));
    start("--help");
    if (!GetParam().to_first_entry.empty())
        fJourney.terminal().keys({GetParam().to_first_entry});
    press(GetParam().kestrune_keys);
    test::Tmux& tmux = fJourney.terminal();
    ASSERT_TRUE(tmux.wait_for(kEdit)) << screen();
    tmux.type("re");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Press a key to continue")) << screen();
    EXPECT_EQ(received(out), std::vector<std::string>{fJourney.file("--help")});
    tmux.keys({"Enter"});
    EXPECT_TRUE(tmux.wait_until([](const std::string& s) {
        return s.find("--help") != std::string::npos && s.find("Press") == std::string::npos &&
               s.find(kEdit) == std::string::npos;
    })) << screen();
    quit_and_check_modes();
    EXPECT_EQ(fJourney.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminal, FileManagerTest, ::testing::ValuesIn(managers()),
                         [](const auto& manager) { return manager.param.name; });

} // namespace
