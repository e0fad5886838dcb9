// The scripted user at the terminal's keyboard (UI_TERMINAL_SCRIPT) where its script cannot go
// on, in tmux: the journeys that it plays are tests/journeys.
#include <gtest/gtest.h>

#include "Tmux.h"

namespace {

using test::TerminalJourney;

// A script that fails ends the process at once with status 3. The terminal is put back first,
// its modes, its screen and what the program wrote meanwhile (here the transcript, on standard
// error), so that the line saying why is seen on it; a script that cannot be read is refused
// before the terminal is touched.
TEST(TerminalPlayer, AScriptThatCannotGoOnLeavesTheTerminalAsFoundAndSaysWhyOnIt)
{
    test::Watchdog watchdog(std::chrono::seconds(110));
    struct Case {
        const char* script;
        bool played; // the windows came up before it failed
        std::string says;
    };
    const Case cases[] = {
        {"type \"Kestrune\" #1 \"typed\"\npress \"Kestrune\" \"Nope\"\n", true,
         "script: line 2: press \"Kestrune\" \"Nope\": the window \"Kestrune\" has no enabled "
         "button \"Nope\" (it has \"About\", \"Delete\", \"Save\") (waited 1 s)"},
        {"move \"Kestrune\" 10 20\n", true,
         "script: line 1: move \"Kestrune\" 10 20: a window on the terminal cannot be moved: the "
         "window \"Kestrune\" stands where the program puts it"},
        {"resize \"Kestrune\" 10 20\n", true, "a window on the terminal cannot be resized"},
        {"# nothing to do\n", false, "/script holds no action"},
        {"frobnicate\n", false, "/script: line 1: unknown action \"frobnicate\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TerminalJourney journey;
        std::string script = journey.folder() + "/script";
        test::write_file(script, c.script);
        journey.errors_on_terminal();
        journey.start({test::build_dir() + "/bin/Kestrune"},
                      "UI_TIMEOUT=1 UI_TERMINAL_SCRIPT=" + test::sh_quote(script));
        EXPECT_EQ(journey.wait_end(), 3) << journey.terminal().screen();
        std::string screen = journey.terminal().joined_screen();
        EXPECT_NE(screen.find(c.says), std::string::npos) << screen;
        EXPECT_EQ(screen.find("UI_TERMINAL_SCRIPT: ") != std::string::npos, !c.played) << screen;
        // The transcript (on standard error) written while curses drew, held until it stopped.
        EXPECT_EQ(screen.find("show \"Kestrune\" (100,100)") != std::string::npos, c.played)
            << screen;
        EXPECT_EQ(screen.find("┌"), std::string::npos) << screen;
        EXPECT_NE(screen.find("before the journey"), std::string::npos) << screen;
        EXPECT_FALSE(journey.modes_before().empty());
        EXPECT_EQ(journey.modes_after(), journey.modes_before()) << "stty -g before and after";
    }
}

} // namespace
