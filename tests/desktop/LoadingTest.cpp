// When the desktop display loads Qt, and what it does when it cannot: nothing that shows
// nothing loads it, and without a running application a request fails at once.
#include <Application.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Backends.h"
#include "TestSupport.h"

extern char** environ;

namespace {

// An X server of its own that takes only the clients that show its cookie (its -auth file): one
// without it connects to the socket, and is refused in the X protocol's setup.
class XServerWithCookie {
public:
    XServerWithCookie()
    {
        int random = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        char secret[16] = {};
        EXPECT_EQ(read(random, secret, sizeof(secret)), 16);
        close(random);
        // One entry of the authority file's format: for any address and display (family
        // 0xFFFF), each field a big-endian length and its bytes.
        auto field = [](const std::string& bytes) {
            return std::string{static_cast<char>(bytes.size() >> 8),
                               static_cast<char>(bytes.size() & 0xFF)} +
                   bytes;
        };
        test::write_file(fDir / "cookie", std::string("\xFF\xFF") + field("") + field("") +
                                              field("MIT-MAGIC-COOKIE-1") +
                                              field(std::string(secret, sizeof(secret))));
        int number[2];
        EXPECT_EQ(pipe2(number, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, number[1], 3);
        std::string log = fDir / "xvfb.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string auth = fDir / "cookie";
        std::vector<std::string> argv = {"Xvfb", "-displayfd", "3",   "-auth",
                                         auth,   "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ), 0);
        fPid = pid;
        posix_spawn_file_actions_destroy(&actions);
        close(number[1]);
        // The server writes its number once it takes connections.
        char digits[32] = {};
        ssize_t got = read(number[0], digits, sizeof(digits) - 1);
        close(number[0]);
        if (got > 0)
            fDisplay = ":" + std::string(digits, static_cast<size_t>(got - 1));
    }
    ~XServerWithCookie()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    // Empty when it did not start.
    const std::string& display() const { return fDisplay; }

private:
    test::TempDir fDir;
    pid_t fPid = -1;
    std::string fDisplay;
};

// How many mappings of this process are of files whose names hold `name`.
int mapped(const std::string& name)
{
    std::string maps = test::read_file("/proc/self/maps");
    int count = 0;
    for (size_t at = maps.find(name); at != std::string::npos; at = maps.find(name, at + 1))
        count++;
    return count;
}

TEST(DesktopLoading, WithoutARunningApplicationRequestsFailAtOnceAndQtStaysOut)
{
    test::Watchdog watchdog(std::chrono::seconds(20));
    ASSERT_EQ(be_app, nullptr);
    std::unique_ptr<kit::Display> display = kit::make_desktop_display();
    EXPECT_STREQ(display->name(), "desktop");
    EXPECT_TRUE(display->wants_main_loop());
    display->beep();
    kit::MenuRequest menu;
    menu.name = "file templates";
    menu.items = {{"a"}, {"", true}, {"Edit…"}};
    EXPECT_EQ(display->run_menu(menu), -1);
    kit::AlertRequest alert;
    alert.text = "Sure?";
    alert.buttons = {"No", "Yes"};
    EXPECT_EQ(display->run_alert(alert), 0) << "answered as on a terminal";
    // Layout still gets sizes to work with.
    EXPECT_GT(display->metrics().text_width("Save"), 0);
    EXPECT_EQ(mapped("libkits_qt.so"), 0) << "the Qt back end was loaded";
    EXPECT_EQ(mapped("libQt6"), 0);
}

TEST(DesktopLoading, AnAddOnCallThatShowsNothingNeverLoadsQt)
{
    // Solvane with a stored command, on a desktop: the command itself looks at the host.
    test::TempDir dir;
    std::string image = dir / "Solvane";
    ASSERT_EQ(
        test::run_process({"/bin/cp", "-a", test::build_dir() + "/bin/Solvane", image}).status, 0);
    test::write_file(dir / "selected", "");
    std::string command = "grep -c libQt6 /proc/$PPID/maps > " + (dir / "count") + "; true";
    std::string value = "CSTR" + command;
    ASSERT_EQ(setxattr(image.c_str(), "user.sv:command", value.data(), value.size(), 0), 0);
    test::ProcessResult result =
        test::run_process({test::build_dir() + "/bin/run-addon", image, dir / "selected"},
                          {"DISPLAY=" + test::x_display_without_server(),
                           "UI_SCRIPT=", "UI_DESKTOP_SCRIPT=", "XDG_CONFIG_HOME=" + dir.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test::read_file(dir / "count"), "0\n") << "the desktop display loaded Qt";
    EXPECT_EQ(result.err, "");
}

TEST(DesktopLoading, ADesktopThatCannotBeReachedFailsCleanlyWithoutATerminal)
{
    // No X server behind DISPLAY, one that refuses the program, no compositor behind
    // WAYLAND_DISPLAY: Qt would end the process; the program says why and fails, as with no
    // display at all.
    test::Watchdog watchdog(std::chrono::seconds(60));
    test::TempDir dir;
    std::string x11 = test::x_display_without_server();
    XServerWithCookie guarded;
    ASSERT_FALSE(guarded.display().empty()) << "Xvfb did not start";
    struct Case {
        std::vector<std::string> env;
        std::string why;
    };
    const Case cases[] = {
        {{"DISPLAY=" + x11, "WAYLAND_DISPLAY="}, "cannot connect to the X display \"" + x11 + "\""},
        {{"DISPLAY=" + guarded.display(), "XAUTHORITY=/dev/null", "WAYLAND_DISPLAY="},
         "cannot connect to the X display \"" + guarded.display() + "\""},
        {{"DISPLAY=", "WAYLAND_DISPLAY=wayland-gone"},
         "cannot connect to the Wayland display \"wayland-gone\""},
        {{"DISPLAY=" + x11, "WAYLAND_DISPLAY=" + (dir / "gone")},
         "cannot connect to the X display \"" + x11 + "\" nor to the Wayland display \"" +
             (dir / "gone") + "\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = {"UI_SCRIPT=",
                                        "UI_DESKTOP_SCRIPT=",
                                        "UI_TERMINAL=",
                                        "QT_QPA_PLATFORM=",
                                        "XDG_RUNTIME_DIR=" + dir.path(),
                                        "XDG_CONFIG_HOME=" + dir.path()};
        env.insert(env.end(), c.env.begin(), c.env.end());
        test::ProcessResult result = test::run_process({test::build_dir() + "/bin/Kestrune"}, env);
        EXPECT_EQ(result.status, 1) << c.why << "\n" << result.err;
        EXPECT_NE(result.err.find("desktop display: cannot show the window \"Kestrune\": " + c.why +
                                  "\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find("desktop display:"), result.err.rfind("desktop display:"))
            << "said once\n"
            << result.err;
    }
}

} // namespace
