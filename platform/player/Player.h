// The scripted user (docs/ui-script.md), for every back end: it finds the target of each action
// on the screen model, waits for it, has the back end do the action as a user's input, writes
// the action to the transcript and waits until the program has settled. A back end offers its
// screen, its input and its waiting through a Stage; it adds no script logic of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Result.h"
#include "Screen.h"
#include "Script.h"
#include "Transcript.h"

namespace kit {

// What a back end offers the scripted user. The transcript has an action's own line before the
// lines of what it causes: a back end that writes changes as they come holds them back while
// with_screen runs (its lock), and one that writes them when it looks writes them after.
class Stage {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~Stage() = default;

    // Calls look with the screen as the user sees it now, where the back end may act on it
    // (under its lock, or on its toolkit's thread). Answers a mark of this moment for
    // wait_for_change.
    virtual uint64 with_screen(const std::function<void(Screen&)>& look) = 0;
    // Returns once the screen may have changed since the moment seen, at the deadline, or
    // when woken.
    virtual void wait_for_change(uint64 seen, Clock::time_point deadline) = 0;
    virtual void wake() = 0;
    // Returns once the program has settled (every window has handled what was posted to it or
    // waits for the user, and the screen shows what they did), at the deadline at the latest.
    virtual void settle(Clock::time_point deadline) = 0;
    // True when input goes through a window system that keeps it from a window that a modal
    // window blocks; the scripted user holds it back itself otherwise.
    virtual bool keeps_modality() const { return false; }

    // The user's input, each called from within with_screen: done, or why not yet (or not at
    // all). An alert's button and a menu's item are given by index; -1 dismisses the menu.
    virtual Result answer_alert(const Screen::Alert& alert, int32 button) = 0;
    virtual Result choose_item(const Screen::Menu& menu, int32 item) = 0;
    virtual Result press(const WindowPicture& window, const ViewPicture& button) = 0;
    virtual Result type(const WindowPicture& window, const ViewPicture& field,
                        const std::string& text) = 0;
    virtual Result enter(const WindowPicture& window) = 0;
    virtual Result choose(const WindowPicture& window, const ViewPicture& field, int32 item) = 0;
    virtual Result close(const WindowPicture& window) = 0;
    // A message from another program: not user input, so nothing on screen holds it back.
    virtual Result send(const WindowPicture& window, uint32 what) = 0;
    virtual Result move(const WindowPicture& window, BPoint leftTop) = 0;
    virtual Result resize(const WindowPicture& window, float width, float height) = 0;
};

// The script and the transcript that the environment names: the script in the variable given
// (UI_SCRIPT, say), the transcript in UI_TRANSCRIPT (standard error when unset), the timeout
// in UI_TIMEOUT (seconds).
struct PlayOptions {
    std::vector<script::Action> actions;
    FILE* transcript = stderr;
    std::chrono::milliseconds timeout{20000};
};
// Fails with "cannot read PATH: why" (kUnreadableScript), "PATH: line N: what" (kBadScript),
// "UI_TRANSCRIPT: cannot write PATH: why" or "UI_TIMEOUT: VALUE is not a number of seconds".
inline constexpr status_t kUnreadableScript = B_FILE_ERROR;
inline constexpr status_t kBadScript = B_BAD_DATA;
Result read_play_options(const char* variable, PlayOptions* options);

class Player {
public:
    Player(Stage& stage, Transcript& transcript, std::chrono::milliseconds timeout);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void set_timeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds timeout() const;

    // Does one action as the user: waits for its target, does it and waits until the program
    // has settled. Answers "" when done, else what went wrong.
    std::string perform(const script::Action& action);
    std::string perform(const std::string& line);

    // Plays the script on a thread of its own; the process ends with status 3 and a "script:"
    // line when an action cannot be done, when the program still waits for the user a timeout
    // after the last action, or (checked at exit) when the program ends before the script.
    void start(std::vector<script::Action> actions);
    bool script_done() const;
    // What a back end tells the player as it happens: after the last action nobody answers an
    // alert or a menu, so either one ends the process.
    void alert_opened(const AlertRequest& alert);
    void menu_opened(const MenuRequest& menu);
    [[noreturn]] void fail(const std::string& message) { fTranscript.fail(message); }

private:
    Result attempt(const script::Action& action, Screen& screen, const std::string& echo);
    Result attempt_input(const script::Action& action, Screen& screen);
    void play(std::vector<script::Action> actions);
    void watch_after_script();
    void finish(); // at exit
    bool exiting() const;

    Stage& fStage;
    Transcript& fTranscript;
    mutable std::mutex fMutex;
    std::condition_variable fPlayed;
    std::chrono::milliseconds fTimeout;
    std::vector<script::Action> fUnplayed; // of the script being played
    bool fScriptDone = false;
    bool fExiting = false; // the program is ending: what is not ready now never will be
};

} // namespace kit
