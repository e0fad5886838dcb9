// A display with a scripted user instead of a screen. It keeps the screen model from the kits'
// pictures as they come, writes each change to the transcript as it happens, and lets the
// scripted user (Player) act through kit::input: a click is a press, typing sets the text, and
// so on. Alerts and pop-up menus wait for the user's answer.
//
// From the environment (UI_SCRIPT, UI_TRANSCRIPT, UI_TIMEOUT) it plays a script file on a
// thread of its own. Tests in one process make one directly and call perform.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Display.h"
#include "Player.h"

namespace kit {

class ScriptedDisplay : public Display, private Stage {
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
    std::string perform(const std::string& line) { return fPlayer.perform(line); }
    std::string perform(const script::Action& action) { return fPlayer.perform(action); }
    // The transcript so far, when it is kept in memory.
    std::string transcript() const { return fTranscript.text(); }
    void set_timeout(std::chrono::milliseconds timeout) { fPlayer.set_timeout(timeout); }

    const char* name() const override { return "scripted"; }
    void window_shown(const WindowPicture& window) override;
    void window_changed(const WindowPicture& window) override;
    void window_closed(int32 window) override;
    int32 run_alert(const AlertRequest& alert) override;
    int32 run_menu(const MenuRequest& menu) override;
    void beep() override;

private:
    // A thread blocked in an alert or a menu, until the user answers.
    struct Pending {
        thread_id thread = -1;
        int32 answer = -1;
        bool answered = false;
    };

    int32 wait_for_answer(std::unique_lock<std::mutex>& lock, uint64 id);
    Result answer(uint64 id, int32 answer);

    // Stage
    uint64 with_screen(const std::function<void(Screen&)>& look) override;
    void wait_for_change(uint64 seen, Clock::time_point deadline) override;
    void wake() override;
    void settle(Clock::time_point deadline) override;
    Result answer_alert(const Screen::Alert& alert, int32 button) override;
    Result choose_item(const Screen::Menu& menu, int32 item) override;
    Result press(const WindowPicture& window, const ViewPicture& button) override;
    Result type(const WindowPicture& window, const ViewPicture& field,
                const std::string& text) override;
    Result enter(const WindowPicture& window) override;
    Result choose(const WindowPicture& window, const ViewPicture& field, int32 item) override;
    Result close(const WindowPicture& window) override;
    Result send(const WindowPicture& window, uint32 what) override;
    Result move(const WindowPicture& window, BPoint leftTop) override;
    Result resize(const WindowPicture& window, float width, float height) override;

    Transcript fTranscript;
    Player fPlayer;
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    Screen fScreen;
    std::map<uint64, Pending> fPending; // by the alert's or the menu's id on screen
    bool fWoken = false;
};

} // namespace kit
