// The display on a terminal, with curses. One thread of its own owns the terminal: it draws,
// reads the keys and turns them into kit::input calls. The kits call in from any thread, and
// their calls reach it as a threaded display's requests (ThreadedDisplay.h). Alerts and pop-up
// menus block their caller until the user answers.
//
// A command run through the shell gets the real terminal: the terminal thread puts curses
// away before it starts, and when it is done shows a prompt and waits for a key, so that the
// command's output can be read, before the windows come back.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Draw.h"
#include "Player.h"
#include "Terminal.h"
#include "ThreadedDisplay.h"
#include "WindowState.h"

namespace kit::terminal {

class TerminalStage;

class TerminalDisplay final : public ThreadedDisplay {
public:
    // Starts the terminal thread and curses on the controlling terminal; null and the reason
    // when the terminal cannot be used. With a script, a scripted user plays it at the keyboard
    // (TerminalStage) once play is called.
    static TerminalDisplay* open(std::string* error, const PlayOptions* script = nullptr);
    ~TerminalDisplay() override;
    void play(std::vector<script::Action> actions);

    const char* name() const override { return "terminal"; }
    const Metrics& metrics() const override;

    // Around a command that the shell runs (on the thread that runs it).
    void before_command();
    void after_command();
    // Puts the terminal back as it was found and ends the thread (at exit).
    void stop();

    // For the scripted user, on the terminal thread unless said otherwise.
    WindowState& windows() { return fWindows; }
    const Terminal& terminal() const { return fTerminal; }
    // Keys typed, as the terminal sends them: they go where curses reads the keys from and are
    // read at once, as if they had come from the terminal.
    void keys(std::string_view bytes);
    // Empty when the windows take keys now; else why not (a command has the terminal, ...).
    std::string keys_refused() const;
    // Whether the thread has caught up: nothing queued for it, no command running.
    bool caught_up();
    // From any thread: the thread runs the stage's jobs.
    void wake_stage();

private:
    // The terminal thread's own requests: a command gets the terminal, and gives it back; the
    // process ends.
    // The scripted user's looks and actions are jobs for the thread too.
    enum Kind { Suspend = Request::Own, Resume, Stop, StageJobs };

    TerminalDisplay();

    // The terminal thread.
    void run();
    void run_here();               // in the terminal's locale
    bool handle(Request& request); // false on Stop
    void handle_signals();         // a new size, a hang-up, a stop, a continue
    void draw();
    bool on_screen() const;
    void show_again(); // curses back when something is to be shown
    void hang_up();
    void finish(); // answers everyone, puts the terminal back

    // What the keys do, on the terminal thread (TerminalKeys.cpp).
    // The keys for what is on screen now: those that came, and those that curses holds already
    // (typed ahead, or left from an escape sequence); false when there were none.
    bool read_keys();
    // The bytes of a marked paste that came, up to its end mark; false when it has not come yet.
    bool read_paste();
    void key(int type, unsigned code);
    // Text (a paste, letters typed together) into the focused text field, and nowhere else;
    // the window whose focused text field takes it, or null.
    void insert_text(const std::string& text);
    ShownWindow* typing_into_field();
    bool space_presses(); // on a button or a pop-up field
    void window_key(ShownWindow& window, int type, unsigned code);
    void list_key(ShownWindow& window, int type, unsigned code);
    void menu_key(MenuState& menu, int type, unsigned code);
    void alert_key(AlertState& alert, int count, int type, unsigned code);
    // Letters typed into a list filter it until a pause this long.
    static constexpr std::chrono::milliseconds kFilterPause{2000};
    void filter_typed(const ListState& list);
    void filter_paused(); // when the pause is over
    ListState* list_taking_keys();
    void move_focus(ShownWindow& window, int step);
    void give_focus(int32 window, uint64 view); // tells the kits, and notes it
    void edited(ShownWindow& window, uint64 field);

    Terminal fTerminal;
    std::thread fThread;
    // With a scripted user: it, and the pipe its keys go through (read, write end).
    std::unique_ptr<TerminalStage> fStage;
    int fKeys[2] = {-1, -1};
    int fStopWake = -1; // the process is ending: no more waiting for a key

    // Under the display's lock: the thread has started, or stopped (or never could start).
    bool fStarted = false;
    bool fStopped = false;
    std::string fError;

    // The terminal thread only.
    WindowState fWindows;
    int fCommands = 0; // commands that have the terminal now
    bool fGone = false;
    bool fDirty = true;
    bool fTooSmall = false; // what is on screen does not fit: the keys wait
    std::optional<std::chrono::steady_clock::time_point> fFilterClears;
    bool fPasting = false; // between the marks of a paste: what comes is its text
    std::string fPasted;   // the paste's bytes so far
};

} // namespace kit::terminal
