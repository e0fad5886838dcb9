// What the scripted user promises after each action: the program has settled, and what it
// showed is in the transcript. The windows' tests read the transcript and the windows' state
// right after an action, so they depend on it.
#include <Window.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "C_win.h"
#include "KestruneFixture.h"

namespace {

using Settling = ktest::KestruneTest;

TEST_F(Settling, AnAlertIsInTheTranscriptWhenTheActionThatRaisedItIsDone)
{
    open_c_win();
    act("press \"Kestrune\" \"Save\"");
    for (int i = 0; i < 50; i++) {
        mark();
        act(std::string("press \"") + ktest::kDialog + "\" \"Save\"");
        std::string shown = since_mark();
        act("alert \"Ok\"");
        ASSERT_NE(shown.find("alert \"Please enter a filename!"), std::string::npos)
            << "round " << i;
    }
}

TEST_F(Settling, AWindowShownByAThreadThatIsNoLooperHandlesTheFirstActionBeforeItEnds)
{
    put("cmd", "echo loaded");
    for (int i = 0; i < 50; i++) {
        std::atomic<BWindow*> window{nullptr};
        // As the add-on shows its editor: from a thread of its own, not from a window's.
        std::thread shower([&] {
            BWindow* made = new c_win(&fFileNames, &fFilePaths, &fFolderName, &fFolderPath);
            track(made);
            window = made;
            made->Show();
        });
        act("window \"Kestrune\"");
        act("choose \"Kestrune\" \"Commands\" \"cmd\"");
        shower.join();
        ASSERT_EQ(state(window).text, "echo loaded") << "round " << i;
        act("close \"Kestrune\"");
        act("gone \"Kestrune\"");
        wait_for_windows(0);
    }
}

} // namespace
