// Editors killed (SIGKILL) at random moments while they store long commands and positions, on
// this machine's file system, on FUSE (bindfs, which makes no unnamed files) and with the command
// folder a mount of its own (where new texts wait in its .saving): no command may be torn or
// lost, and no staged file may outlive the next start of the program. The figures are printed.
// Bounded by counts of runs; where a kill lands is chance, what must hold is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Journey.h"
#include "Script.h"

namespace fs = std::filesystem;

namespace {

using kit::script::quote;

// A program started with extra environment entries, its output thrown away; killed by kill().
class Started {
public:
    Started(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    {
        std::vector<std::string> all = test::environment_with(env);
        std::vector<char*> args = test::null_terminated(argv);
        std::vector<char*> envp = test::null_terminated(all);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&fPid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Kills the program and answers whether the kill found it still running.
    bool kill()
    {
        if (fPid < 0)
            return false;
        bool running = ::kill(fPid, SIGKILL) == 0;
        int status = 0;
        waitpid(fPid, &status, 0);
        return running && WIFSIGNALED(status);
    }

private:
    pid_t fPid = -1;
};

class KillSoak : public ::testing::TestWithParam<test::StorePlace::Kind> {};

TEST_P(KillSoak, KilledEditorsTearNothingLoseNothingAndLeaveNoStrayAfterTheNextStart)
{
    test::Watchdog watchdog(std::chrono::seconds(110));
    test::StorePlace place(GetParam(), "Ovelsted-Kestrune");
    if (!place.skip_reason().empty())
        GTEST_SKIP() << place.skip_reason();
    test::Journey journey;
    // Long texts, so that a kill often lands while one is written.
    std::vector<std::string> texts;
    for (char c : {'a', 'b', 'c'})
        texts.push_back("printf '%s\\n' '" + std::string(150000, c) + "'");
    auto is_text = [&](const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    for (const char* name : {"A", "B"})
        test::write_file(place.folder() + "/" + name, texts[0]);
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + place.settings(),
                                          "XDG_DATA_HOME=" + journey.folder() + "/data",
                                          "UI_TIMEOUT=20"};
    const std::string dialog = quote("Save As...       ");

    constexpr int kEditors = 3; // at once, on the same commands
    constexpr int kRounds = 40;
    int killed = 0;
    int torn = 0;
    int lost = 0;
    int strayed = 0;
    std::mt19937 chance(20270103);
    auto script_for = [&](int e, int r) {
        std::string text;
        for (int round = 0; round < 6; round++) {
            text += "choose \"Kestrune\" \"Commands\" \"A\"\n";
            text += "type \"Kestrune\" #1 " + quote(texts[(e + r + round) % 3]) + "\n";
            text += "press \"Kestrune\" \"Save\"\n";
            text += "choose \"Kestrune\" \"Commands\" \"New\"\n";
            text += "type \"Kestrune\" #1 " + quote(texts[(e + r + round + 1) % 3]) + "\n";
            text += "press \"Kestrune\" \"Save\"\n";
            text += "type " + dialog + " #1 \"B\"\n";
            text += "press " + dialog + " \"Save\"\n";
            text += "gone " + dialog + "\n";
        }
        return text + "close \"Kestrune\"\n";
    };
    for (int r = 0; r < kRounds; r++) {
        std::vector<std::unique_ptr<Started>> running;
        for (int e = 0; e < kEditors; e++) {
            std::string script = journey.folder() + "/script" + std::to_string(e);
            test::write_file(script, script_for(e, r));
            std::vector<std::string> own = env;
            own.push_back("UI_SCRIPT=" + script);
            own.push_back("UI_TRANSCRIPT=/dev/null");
            running.push_back(std::make_unique<Started>(
                std::vector<std::string>{test::program("Kestrune")}, own));
        }
        // Each killed at a moment of its own within its run (which takes some 60 ms here).
        for (auto& program : running) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(chance)));
            if (program->kill())
                killed++;
        }
        // At rest, with no program running: what the kills left.
        for (const char* name : {"A", "B"}) {
            std::string path = place.folder() + "/" + name;
            if (!test::exists(path))
                lost++;
            else if (!is_text(test::read_file(path)))
                torn++;
        }
        strayed += static_cast<int>(place.strays().size());
    }

    // The next start: the add-on's menu, which runs A, and the editor, which opens and closes.
    int strayedBeforeStart = static_cast<int>(place.strays().size());
    test::ProcessResult menu =
        journey.run({test::program("run-addon"), test::program("Kestrune")}, {"menu \"A\""}, env);
    EXPECT_EQ(menu.status, 0) << menu.err;
    EXPECT_TRUE(menu.out.size() == 150001 &&
                is_text("printf '%s\\n' '" + menu.out.substr(0, 150000) + "'"))
        << menu.out.size() << " bytes ran";
    test::ProcessResult opened = journey.run({test::program("Kestrune")},
                                             {"window \"Kestrune\"", "close \"Kestrune\""}, env);
    EXPECT_EQ(opened.status, 0) << opened.err;
    int strayedAfterStart = static_cast<int>(place.strays().size());

    printf("kill soak: %d runs, %d killed while running, %d torn, %d lost, %d strays left by "
           "the kills (summed over the rounds), %d before the next start, %d after it\n",
           kEditors * kRounds, killed, torn, lost, strayed, strayedBeforeStart, strayedAfterStart);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(strayedAfterStart, 0);
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(place.folder()))
        if (entry.is_regular_file())
            listed.push_back(entry.path().filename().string());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"A", "B"})) << "no staged file is a command";
}

INSTANTIATE_TEST_SUITE_P(OnFileSystems, KillSoak,
                         ::testing::Values(test::StorePlace::Local, test::StorePlace::Fuse,
                                           test::StorePlace::FolderALinkToFuse,
                                           test::StorePlace::FolderABindMount),
                         [](const ::testing::TestParamInfo<test::StorePlace::Kind>& kind) {
                             return std::string(test::StorePlace::name_of(kind.param));
                         });

} // namespace
