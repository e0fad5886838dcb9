// When the desktop display loads Qt, and what it does when it cannot: nothing that shows
// nothing loads it, and without a running application a request fails at once.
#include <Application.h>

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include "Backends.h"
#include "TestSupport.h"

namespace {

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
    test::ProcessResult result = test::run_process(
        {test::build_dir() + "/bin/run-addon", image, dir / "selected"},
        {"DISPLAY=:97", "UI_SCRIPT=", "UI_DESKTOP_SCRIPT=", "XDG_CONFIG_HOME=" + dir.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test::read_file(dir / "count"), "0\n") << "the desktop display loaded Qt";
    EXPECT_EQ(result.err, "");
}

TEST(DesktopLoading, ADesktopThatCannotBeReachedFailsCleanlyWithoutATerminal)
{
    // No X server behind DISPLAY, no compositor behind WAYLAND_DISPLAY: Qt would end the
    // process; the program says why and fails, as with no display at all.
    test::Watchdog watchdog(std::chrono::seconds(60));
    test::TempDir dir;
    std::string x11 = test::x_display_without_server();
    struct Case {
        std::vector<std::string> env;
        std::string why;
    };
    const Case cases[] = {
        {{"DISPLAY=" + x11, "WAYLAND_DISPLAY="}, "cannot connect to the X display \"" + x11 + "\""},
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
    }
}

} // namespace
