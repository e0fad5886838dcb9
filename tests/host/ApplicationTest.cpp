// The host's application as an add-on meets it: there from the start, but its loop starts only
// when something is shown, so an add-on that shows nothing runs on the host's one thread; and
// windows an add-on leaves open are closed before the host ends, as its loop did before.
#include <gtest/gtest.h>

#include "Journey.h"

namespace {

TEST(HostApplication, AnAddOnThatShowsNothingRunsOnTheHostsOnlyThread)
{
    test::Journey journey;
    std::string report = journey.folder() + "/report";
    // No screen at all, and a desktop that is never needed (none is there to be reached).
    for (const std::string& display : {std::string(), test::x_display_without_server()}) {
        SCOPED_TRACE(display);
        unlink(report.c_str());
        test::ProcessResult result = test::run_process(
            {test::program("run-addon"), HOST_PROBE, journey.files()},
            {"PROBE_REPORT=" + report, "DISPLAY=" + display, "WAYLAND_DISPLAY=", "UI_SCRIPT=",
             "UI_DESKTOP_SCRIPT=", "UI_TERMINAL=", "XDG_CONFIG_HOME=" + journey.settings()});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(test::read_file(report), "application yes, threads 1\n");
    }
}

TEST(HostApplication, AWindowTheAddOnLeavesOpenIsClosedBeforeTheHostEnds)
{
    test::Journey journey;
    // The scripted user only watches: the window may be gone before any action of theirs.
    test::ProcessResult result = journey.run(
        {test::program("run-addon"), HOST_PROBE, journey.files()}, {}, {"PROBE_WINDOW=1"});
    ASSERT_EQ(result.status, 0) << result.err << journey.transcript;
    size_t shown = journey.transcript.find("show \"Probe\"");
    ASSERT_NE(shown, std::string::npos) << journey.transcript;
    EXPECT_NE(journey.transcript.find("hide \"Probe\"", shown), std::string::npos)
        << journey.transcript;
}

} // namespace
