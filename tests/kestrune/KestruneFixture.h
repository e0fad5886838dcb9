// Kestrune's windows in this process: the test thread plays the user through a scripted display,
// each test has a settings directory of its own, and what the windows print is collected.
#pragma once

#include <String.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedDisplay.h"
#include "TestSupport.h"

class BWindow;

namespace ktest {

extern const char kDialog[];        // the save-as dialog's title
extern const char kFolderAlert[];   // the transcript line of the folder alert
extern const char kCommandFolder[]; // "Ovelsted-Kestrune"

// What an editor window holds, read under its lock.
struct EditorState {
    std::vector<std::string> items; // labels, "---" for a separator
    int marked = 0;                 // position of the marked item counting from 1; 0 for none
    std::string text;               // the command text field
};

class KestruneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string settings() const { return fSettings.path(); }
    std::string folder() const { return fSettings / kCommandFolder; }
    std::string command_file(const std::string& name) const { return folder() + "/" + name; }
    // Makes the command folder and puts a command file into it.
    void put(const std::string& name, const std::string& text);

    // Builds and shows an editor. The construction runs on a thread of its own, so that an
    // alert it shows can be answered by the actions given, in order.
    BWindow* open_c_win(const std::vector<std::string>& answers = {});
    BWindow* open_a_win(const std::vector<std::string>& answers = {});

    // One user action, which must succeed. After a failed one the rest of the test's actions
    // are skipped, so that a broken test ends at once instead of waiting for every target.
    void act(const std::string& line);
    // An action that must not be possible now; answers why it was not.
    std::string refused(const std::string& line);
    // Sends a message code to a window as another program would, bypassing the display.
    void post(BWindow* window, uint32 what);
    // Waits until no more than count windows exist, their destructors done.
    void wait_for_windows(size_t count);

    std::string transcript() const { return fDisplay->transcript(); }
    // The transcript written since the last call of mark().
    void mark() { fMark = transcript().size(); }
    std::string since_mark() const { return transcript().substr(fMark); }
    // Waits until the transcript since the last mark() holds text; false after the timeout.
    bool wait_for_line(const std::string& text);
    // What this process wrote to standard output since the test began.
    std::string out() { return fOut->text(); }

    // Records a window made by the test itself (open_* do so), before it is shown: only a
    // recorded window can be looked at.
    void track(BWindow* window);
    // Locks a recorded window once the program has settled, if it is still open; false (and a
    // test failure) when it is gone. The window object is never touched after it has gone.
    bool lock_if_open(BWindow* window);

    EditorState state(BWindow* window);
    // Takes the mark off every item of the window's Commands menu.
    void unmark_all(BWindow* window);

    // The selection handed to c_win: the values the add-on would build from it.
    BString fFileNames{"\"a\" \"b c\""};
    BString fFilePaths{"\"/x/a\" \"/x/b c\""};
    BString fFolderName{"\"x\""};
    BString fFolderPath{"\"/x\""};

    kit::ScriptedDisplay* fDisplay = nullptr;

private:
    BWindow* open(const std::function<BWindow*()>& make, const std::vector<std::string>& answers);

    test::IsolatedSettings fSettings;
    std::mutex fTrackedMutex;
    std::map<BWindow*, int32> fTracked; // the looper id of each recorded window
    std::optional<test::CaptureStdout> fOut;
    size_t fMark = 0;
    bool fBroken = false;
    test::Watchdog fWatchdog{std::chrono::seconds(90)};
};

// A text as a script writes it, between double quotes.
std::string in_quotes(const std::string& text);
// The entries of a directory in name order, "." and ".." left out.
std::vector<std::string> listing(const std::string& directory);

} // namespace ktest
