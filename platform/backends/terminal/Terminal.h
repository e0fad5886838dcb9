// The controlling terminal under curses. It is opened as /dev/tty, so the windows reach the user
// also when standard input and output belong to someone else (a file manager's pipes), and it
// is left exactly as it was found: its modes, its screen, and the program's own output, which
// is held back while curses draws when it would land on the same terminal, and written out
// when curses stops. That holds when the program ends, on a signal that ends it, and around a
// command that is given the terminal. Used by the terminal thread alone, except for the signal
// handlers and put_back_at_once, which only write to a pipe or put the terminal back before the
// process dies.
#pragma once

#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <termios.h>

#include "Result.h"

namespace kit::terminal {

// The key code that curses gives the start of a paste, on a terminal that marks pastes
// (bracketed paste): a code of our own, above curses' own. What follows it is the pasted text,
// up to the paste's end mark (paste_end).
extern const int kPasteStart;

class Terminal {
public:
    Terminal() = default;
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Opens the terminal and starts curses on it; fails with the reason when it cannot. The keys
    // come from the terminal, or from `keys` when one is given (a scripted user's, as the
    // terminal would send them). From then until close the terminal is this thread's, but for
    // its waits (wait).
    kit::Result open(int keys = -1);
    bool unicode() const { return fUnicode; }
    // The bytes that end a marked paste (kPasteStart); the terminal marks pastes while curses
    // is on, when its description says how (marks_pastes).
    const std::string& paste_end() const { return fPasteEnd; }
    bool marks_pastes() const { return !fPasteOn.empty(); }
    // The bytes that start one.
    const std::string& paste_start() const { return fPasteStart; }
    // What the terminal sends for a key that its terminfo description names ("kcbt" for
    // Shift-Tab, "kf6"); empty when it names none.
    std::string key(const char* capability) const;
    // Where the keys come from, and the terminal itself (which hangs up).
    int input() const { return fKeys; }
    int tty() const { return fTty; }
    // Readable when a signal that the thread handles has come (see take_signals).
    int signals() const;
    // The signals that came since the last call: 'W' a new size, 'H' a hang-up, 'S' a stop
    // request, 'C' a continue.
    std::string take_signals();
    // Waits as poll does. Meanwhile the terminal is not in use: another thread may put it back
    // for good (put_back_at_once), and then this thread does not get it again, so what curses
    // would draw next never lands on the screen that was put back.
    int wait(struct pollfd* fds, nfds_t count, int timeout);

    // Curses off: modes, screen and output as they were found. For a command, or when there
    // is nothing to show.
    void suspend();
    // Curses on again; the whole screen is drawn anew at the next refresh.
    void resume();
    bool suspended() const { return fSuspended; }
    // The terminal's new size, after a 'W'.
    void update_size();
    // After a 'C': the program was stopped, maybe by SIGSTOP, which cannot be caught, and the
    // shell had the terminal meanwhile in its own modes. Curses' modes and the marking of
    // pastes again, and the whole screen drawn anew at the next refresh.
    void continued();

    // Stops the program as a shell's ^Z stops a job, with the terminal as it was found meanwhile,
    // and returns once it is continued (fg), or at once when nothing could continue it (its
    // process group is orphaned: no shell to go back to); curses is on again then if it was.
    void stop_job();
    // ^Z in a window, where curses keeps the terminal from sending the signal: the program's
    // process group stops as at a shell's ^Z, the terminal as it was found meanwhile, as with
    // stop_job. Nothing when the program was told to ignore the stop request.
    void ask_to_stop();

    // In the terminal's own modes: shows the prompt and waits for one key. `stop` is polled too
    // and ends the wait when readable; `shown` is called once the prompt is on screen. False
    // when the terminal went away.
    bool press_a_key(const char* prompt, int stop, const std::function<void()>& shown = {});

    // Everything as found, for good. After a hang-up (as far as it can be done then), further
    // hang-up signals are ignored: the terminal that would send them is gone already.
    void close(bool hungUp = false);
    bool closed() const { return fClosed; }
    // From any thread, when the process is about to end at once (_exit): the terminal as it was
    // found, as the handler of a signal that ends the process leaves it. On another thread than
    // the terminal's, first waits until the terminal thread is done with what it draws and
    // waits (wait); the terminal stays the caller's until the process ends.
    static void put_back_at_once();

private:
    kit::Result start(int keys);
    void mark_pastes();

    int fTty = -1;
    int fKeys = -1; // fTty, or where a scripted user's keys come from
    struct termios fModes {};
    bool fUnicode = false;
    bool fSuspended = true;
    bool fClosed = false;
    void* fScreen = nullptr; // SCREEN*
    void* fIn = nullptr;     // FILE*, curses' input
    void* fOut = nullptr;    // FILE*, curses' output
    std::string fPending;    // signals seen while waiting for a key
    std::string fPasteOn;    // what turns the marking of pastes on, and off; none: no marking
    std::string fPasteOff;
    std::string fPasteStart; // what comes before a paste, and after it
    std::string fPasteEnd;
    // The terminal's, between open and close but for the waits.
    std::unique_lock<std::recursive_mutex> fInUse;
};

} // namespace kit::terminal
