// A display with a scripted user instead of a screen. It writes what a user would see (windows
// with their widget trees, changes to them, alerts, menus, beeps) to a transcript, and acts as
// the user through kit::input: each action waits for its target (a window on screen that takes
// input, an open alert, an open pop-up menu), then for the program to settle.
//
// From the environment (UI_SCRIPT, UI_TRANSCRIPT, UI_TIMEOUT) it plays a script file on a
// thread of its own and ends the process with status 3 and a message when an action cannot be
// done in time, when the program still waits for the user after the last action, or when the
// program ends before the script does. Tests in one process make one directly and call perform.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Display.h"
#include "Script.h"

namespace kit {

class ScriptedDisplay : public Display {
public:
    struct Options {
        std::chrono::milliseconds timeout{20000};
        // Where transcript lines go; by default they are kept in memory (see transcript()).
        FILE* transcript = nullptr;
    };

    explicit ScriptedDisplay(Options options);
    ~ScriptedDisplay() override;

    // The display described by UI_SCRIPT, UI_TRANSCRIPT and UI_TIMEOUT, playing its script.
    static std::unique_ptr<Display> from_environment();

    // Does one action as the user, on the calling thread; answers "" or what went wrong.
    std::string perform(const std::string& line);
    std::string perform(const script::Action& action);
    // The transcript so far, when it is kept in memory.
    std::string transcript() const;
    void set_timeout(std::chrono::milliseconds timeout);

    const char* name() const override { return "scripted"; }
    void window_shown(const WindowSnapshot& window) override;
    void window_changed(const WindowSnapshot& window) override;
    void window_closed(int32 window) override;
    int32 run_alert(const AlertRequest& alert) override;
    int32 run_menu(const MenuRequest& menu) override;
    void beep() override;

private:
    struct PendingAlert {
        AlertRequest request;
        thread_id thread = -1;
        int32 answer = -1;
        bool answered = false;
    };
    struct PendingMenu {
        MenuRequest request;
        thread_id thread = -1;
        int32 answer = -1;
        bool answered = false;
    };

    void write(const std::string& line); // with fMutex held
    void play(std::vector<script::Action> actions);
    [[noreturn]] void fail(const std::string& message);
    void finish_check();                  // at exit
    std::string waiting_for_user() const; // with fMutex held: what still waits, or ""

    // Each answers "" when done, "wait: ..." while the target is not ready, or an error.
    std::string try_action(const script::Action& action, const std::string& echo);
    const WindowSnapshot* find_window(const std::string& title) const;
    std::string blocked_by(const WindowSnapshot& window) const;

    Options fOptions;
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<WindowSnapshot> fWindows; // on screen, in the order shown
    std::deque<PendingAlert*> fAlerts;
    PendingMenu* fMenu = nullptr;
    std::string fMemory;

    // Playing a script from the environment.
    bool fPlaying = false;
    bool fScriptDone = false;
    bool fExiting = false; // the program is ending: what is not ready now never will be
    std::vector<script::Action> fUnplayed;
};

} // namespace kit
