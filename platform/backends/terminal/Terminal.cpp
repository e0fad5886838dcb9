#include "Terminal.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "Posix.h"

// term.h defines these as macros for the current terminal's capabilities.
#undef lines
#undef columns

namespace kit::terminal {

const int kPasteStart = KEY_MAX + 1;

namespace {

// What the signal handlers need, set up before they are installed. There is one controlling
// terminal per process, so there is one of these.
int gTty = -1;
struct termios gModes {};
char gReset[256];
size_t gResetLength = 0;
// Handlers take this and gModesChanged with exchange(false), so a second signal that arrives
// during the clean-up finds nothing left to undo.
std::atomic<bool> gCursesOn{false};
// Set while press_a_key() has changed the modes with curses off: then the modes need restoring,
// but not the screen.
std::atomic<bool> gModesChanged{false};

// The program's standard output and error while curses draws, when they are this terminal:
// a memory file takes what is written, and it goes out when curses stops.
int gHeld = -1;
// Duplicates of the real descriptors, made at the first hold and kept for later ones; -1 for a
// stream that was never held.
int gRealOut = -1;
int gRealErr = -1;
std::atomic<bool> gHolding{false};

// The pipe from on_note() to take_signals(). Both ends are non-blocking: a full pipe loses a note
// but cannot stall the handler, and an empty one ends the reading loop.
int gNotes[2] = {-1, -1};

// Held by the thread that has the terminal open, but while it waits; taken for good by one that
// puts the terminal back before the process ends. Recursive, for the terminal thread to put it
// back itself (a script that fails on it).
std::recursive_mutex gInUse;

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE, SIGSEGV, SIGPIPE, SIGXCPU, SIGXFSZ, SIGSYS};
// Faults: the program dies whatever handler it had; any other signal ends it only when its
// handler was the default one.
bool is_fault(int signal)
{
    return signal == SIGILL || signal == SIGTRAP || signal == SIGABRT || signal == SIGBUS ||
           signal == SIGFPE || signal == SIGSEGV || signal == SIGSYS;
}

struct sigaction gOld[NSIG];
// True only where our own handler went in, so remove_handlers() leaves other signals alone.
bool gInstalled[NSIG];

// Async-signal-safe: the real descriptors back, then what was held, in the order written.
void give_back_output()
{
    if (!gHolding.exchange(false))
        return;
    if (gRealOut >= 0)
        dup2(gRealOut, STDOUT_FILENO);
    if (gRealErr >= 0)
        dup2(gRealErr, STDERR_FILENO);
    int target = gRealOut >= 0 ? gRealOut : gRealErr;
    char buffer[4096];
    off_t at = 0;
    while (true) {
        ssize_t got = read_all_at(gHeld, at, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        write_all(target, buffer, static_cast<size_t>(got));
        at += got;
    }
    (void)!ftruncate(gHeld, 0);
}

void hold_output()
{
    if (gHeld < 0 || gHolding)
        return;
    // Only what would land on this terminal is held; a file or a pipe gets its bytes at once.
    pid_t session = getsid(0);
    // A stream counts as this terminal when its terminal belongs to our session; isatty alone
    // would also accept some other terminal.
    bool out = isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == session;
    bool err = isatty(STDERR_FILENO) && tcgetsid(STDERR_FILENO) == session;
    if (!out && !err)
        return;
    // Text still buffered in stdio was written before the hold, so it has to leave by the real
    // descriptors first.
    fflush(stdout);
    fflush(stderr);
    // The copy gets the lowest free number from 10 up, clear of the standard ones, and is closed
    // on exec so commands do not inherit it.
    if (out && gRealOut < 0)
        gRealOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
    if (err && gRealErr < 0)
        gRealErr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
    // A stream is redirected only if its copy exists, since without one it could not be given
    // back.
    if (out && gRealOut >= 0)
        dup2(gHeld, STDOUT_FILENO);
    if (err && gRealErr >= 0)
        dup2(gHeld, STDERR_FILENO);
    gHolding = true;
}

void release_output()
{
    // Flushed while the descriptors still lead to the memory file, so that buffered text lands
    // behind what is already held. A handler may not call fflush, which is why put_back_terminal()
    // goes straight to give_back_output().
    fflush(stdout);
    fflush(stderr);
    give_back_output();
}

// Async-signal-safe: the terminal as it was found, before the process goes.
void put_back_terminal()
{
    bool curses = gCursesOn.exchange(false);
    bool changed = gModesChanged.exchange(false);
    // The reset strings come before the held text, which would otherwise be drawn on the screen
    // curses used and vanish with it.
    if (curses)
        write_all(gTty, gReset, gResetLength);
    if (curses || changed)
        tcsetattr(gTty, TCSANOW, &gModes);
    give_back_output();
}

void on_ending_signal(int signal, siginfo_t* info, void* context)
{
    // The action that was in place before install(); SIG_IGN and SIG_DFL both count as no handler.
    const struct sigaction& old = gOld[signal];
    bool handled = (old.sa_flags & SA_SIGINFO)
                       ? old.sa_sigaction != nullptr
                       : (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
    // A handler of the program's own may go on with it: the terminal stays as it is then.
    if (!handled || is_fault(signal))
        put_back_terminal();
    if (handled) {
        if (old.sa_flags & SA_SIGINFO)
            old.sa_sigaction(signal, info, context);
        else
            old.sa_handler(signal);
        return;
    }
    // With no handler to pass it to, the default action is restored and the signal raised again,
    // so the parent sees a death by this very signal. It is blocked while its handler runs, hence
    // the unblocking before raise().
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

void on_note(int signal)
{
    // write() may change errno, and the interrupted code may be just about to read it.
    int saved = errno;
    char note = signal == SIGWINCH ? 'W' : signal == SIGHUP ? 'H' : signal == SIGTSTP ? 'S' : 'C';
    (void)!write(gNotes[1], &note, 1);
    errno = saved;
}

void install(int signal, void (*handler)(int), void (*action)(int, siginfo_t*, void*))
{
    struct sigaction old = {};
    sigaction(signal, nullptr, &old);
    // What the program was told to ignore stays ignored (nohup, a shell's background job).
    if (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO))
        return;
    struct sigaction mine = {};
    sigemptyset(&mine.sa_mask);
    // Interrupted reads and writes of the program's other threads resume by themselves; poll()
    // still returns EINTR, which its callers here handle.
    mine.sa_flags = SA_RESTART;
    if (action != nullptr) {
        mine.sa_flags |= SA_SIGINFO;
        mine.sa_sigaction = action;
    } else {
        mine.sa_handler = handler;
    }
    // Stored before the handler goes in, because on_ending_signal() reads it and may run at once.
    gOld[signal] = old;
    gInstalled[signal] = sigaction(signal, &mine, nullptr) == 0;
}

void install_handlers()
{
    for (int signal : kEndingSignals)
        install(signal, nullptr, on_ending_signal);
    for (int signal : {SIGWINCH, SIGHUP, SIGTSTP, SIGCONT})
        install(signal, on_note, nullptr);
}

void remove_handlers(bool keepHangUpIgnored)
{
    for (int signal = 1; signal < NSIG; signal++) {
        if (gInstalled[signal] && !(keepHangUpIgnored && signal == SIGHUP))
            sigaction(signal, &gOld[signal], nullptr);
        gInstalled[signal] = false;
    }
}

void add_capability(const char* name)
{
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1))
        return;
    size_t length = strlen(value);
    // A string that does not fit is left out whole, since half an escape sequence would put
    // rubbish on the screen.
    if (gResetLength + length >= sizeof(gReset))
        return;
    memcpy(gReset + gResetLength, value, length);
    gResetLength += length;
}

std::string capability(const char* name)
{
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1))
        return "";
    return value;
}

// The cursor keys come as ESC O x in the terminal's keypad mode and as ESC [ x outside it; a
// terminal on the other side of a multiplexer or a slow link may send either. Both are the key.
void know_both_cursor_key_forms()
{
    const std::pair<char, int> keys[] = {{'A', KEY_UP},   {'B', KEY_DOWN}, {'C', KEY_RIGHT},
                                         {'D', KEY_LEFT}, {'H', KEY_HOME}, {'F', KEY_END}};
    for (const char* introducer : {"\033[", "\033O"}) {
        for (auto [letter, code] : keys) {
            std::string sequence = std::string(introducer) + letter;
            if (key_defined(sequence.c_str()) == 0)
                define_key(sequence.c_str(), code);
        }
    }
}

// Throws away what the terminal (or a scripted user, where the keys come from) has sent and
// what it goes on sending without a pause: keys typed ahead, or the rest of a paste, which
// arrives in pieces. No typist is this quick.
void discard_input(int keys)
{
    constexpr int kPauseMs = 30;
    constexpr auto kLongest = std::chrono::seconds(1); // a stream that never ends is not waited out
    tcflush(keys, TCIFLUSH);
    auto until = std::chrono::steady_clock::now() + kLongest;
    struct pollfd input = {keys, POLLIN, 0};
    char scratch[4096];
    while (std::chrono::steady_clock::now() < until &&
           retry_interrupted([&] { return poll(&input, 1, kPauseMs); }) > 0 &&
           (input.revents & POLLIN) &&
           retry_interrupted([&] { return read(keys, scratch, sizeof(scratch)); }) > 0) {
    }
}

// Sends a stop request (`send`) while this process's action for it is `action` (SIG_IGN,
// SIG_DFL) for the moment; the program's own again afterwards.
template <typename Send> void send_stop(void (*action)(int), Send send)
{
    struct sigaction mine = {};
    struct sigaction now = {};
    now.sa_handler = action;
    sigemptyset(&now.sa_mask);
    sigaction(SIGTSTP, &now, &mine);
    send();
    sigaction(SIGTSTP, &mine, nullptr);
}

// As a shell's ^Z stops a job. With the default action, and sent to this thread alone, the
// signal is delivered before pthread_kill returns: the whole process stops there, or the kernel
// drops it for an orphaned process group. Either way, nothing of it is pending afterwards.
void stop_this_process()
{
    send_stop(SIG_DFL, [] { pthread_kill(pthread_self(), SIGTSTP); });
}

} // namespace

Terminal::~Terminal() { close(); }

int Terminal::signals() const { return gNotes[0]; }

std::string Terminal::take_signals()
{
    std::string notes = std::move(fPending);
    fPending.clear();
    char buffer[64];
    // The pipe does not block: it is read until it is empty.
    while (true) {
        ssize_t got = retry_interrupted([&] { return read(gNotes[0], buffer, sizeof(buffer)); });
        if (got <= 0)
            break;
        notes.append(buffer, static_cast<size_t>(got));
    }
    return notes;
}

int Terminal::wait(struct pollfd* fds, nfds_t count, int timeout)
{
    bool mine = fInUse.owns_lock();
    if (mine)
        fInUse.unlock();
    int ready = poll(fds, count, timeout);
    int error = errno;
    if (mine)
        fInUse.lock();
    errno = error;
    return ready;
}

kit::Result Terminal::open(int keys)
{
    fInUse = std::unique_lock(gInUse);
    kit::Result started = start(keys);
    if (started.is_fail())
        fInUse.unlock();
    return started;
}

kit::Result Terminal::start(int keys)
{
    fTty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fTty < 0)
        return kit::Result::fail(std::string("cannot open the terminal (/dev/tty): ") +
                                 strerror(errno));
    if (!isatty(fTty) || tcgetattr(fTty, &fModes) != 0)
        return kit::Result::fail("/dev/tty is not a terminal");
    const char* type = getenv("TERM");
    if (type == nullptr || *type == '\0')
        return kit::Result::fail("TERM is not set, so the kind of terminal is not known");
    int found = 0;
    if (setupterm(type, fTty, &found) != OK)
        return kit::Result::fail(found == 0 ? std::string("the terminal type \"") + type +
                                                  "\" (TERM) has no terminfo description"
                                            : "there is no terminfo database");
    bool addressable = !capability("cup").empty();
    del_curterm(cur_term);
    if (!addressable)
        return kit::Result::fail(std::string("the terminal type \"") + type +
                                 "\" cannot move its cursor");

    if (gNotes[0] < 0 && pipe2(gNotes, O_CLOEXEC | O_NONBLOCK) != 0)
        return kit::Result::fail(std::string("cannot make a pipe: ") + strerror(errno));
    if (gHeld < 0)
        gHeld = memfd_create("terminal output", MFD_CLOEXEC);
    gTty = fTty;
    gModes = fModes;
    // Ours before curses starts, so that curses installs none of its own.
    install_handlers();

    fKeys = keys >= 0 ? keys : fTty;
    FILE* out = fdopen(fcntl(fTty, F_DUPFD_CLOEXEC, 0), "w");
    // Curses reads the keys from here; it sets the terminal's modes through its output.
    FILE* in = fdopen(fcntl(fKeys, F_DUPFD_CLOEXEC, 0), "r");
    // The size comes from the terminal itself, never from LINES or COLUMNS that a parent left.
    use_env(FALSE);
    use_tioctl(TRUE);
    SCREEN* screen = out != nullptr && in != nullptr ? newterm(type, out, in) : nullptr;
    if (screen == nullptr) {
        remove_handlers(false);
        tcsetattr(fTty, TCSANOW, &fModes);
        if (out != nullptr)
            fclose(out);
        if (in != nullptr)
            fclose(in);
        return kit::Result::fail(std::string("curses cannot start on the terminal type \"") + type +
                                 "\"");
    }
    fScreen = screen;
    fIn = in;
    fOut = out;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // How long an Escape waits for the rest of a key's sequence is curses' own: ESCDELAY (in
    // milliseconds) when the user set it, else its default, which a slow link needs.
    curs_set(0);
    know_both_cursor_key_forms();
    mark_pastes();
    fUnicode = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    gResetLength = 0;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup", "BD"})
        add_capability(name);
    fSuspended = false;
    gCursesOn = true;
    hold_output();
    return kit::Result::done();
}

void Terminal::mark_pastes()
{
    // A terminal whose description says how (tmux, xterm and their kin) marks each paste with
    // a sequence before it and one after it, once asked to.
    fPasteOn = capability("BE");
    fPasteOff = capability("BD");
    if (fPasteOn.empty() || fPasteOff.empty()) {
        fPasteOn.clear();
        fPasteOff.clear();
        return;
    }
    fPasteStart = capability("PS");
    fPasteEnd = capability("PE");
    if (fPasteStart.empty())
        fPasteStart = "\033[200~";
    if (fPasteEnd.empty())
        fPasteEnd = "\033[201~";
    define_key(fPasteStart.c_str(), kPasteStart);
    write_all(fTty, fPasteOn.data(), fPasteOn.size());
}

void Terminal::suspend()
{
    if (fSuspended || fClosed)
        return;
    def_prog_mode();
    endwin();
    write_all(fTty, fPasteOff.data(), fPasteOff.size());
    tcsetattr(fTty, TCSADRAIN, &fModes);
    gCursesOn = false;
    release_output();
    fSuspended = true;
}

void Terminal::resume()
{
    if (!fSuspended || fClosed)
        return;
    hold_output();
    gCursesOn = true;
    reset_prog_mode();
    write_all(fTty, fPasteOn.data(), fPasteOn.size());
    fSuspended = false;
    // The terminal may have changed its size while it was away (during a command, at the
    // prompt): what is drawn next is drawn for the size it has now.
    update_size();
}

void Terminal::continued()
{
    if (fSuspended || fClosed)
        return;
    reset_prog_mode();
    write_all(fTty, fPasteOn.data(), fPasteOn.size());
    clearok(curscr, TRUE);
}

void Terminal::update_size()
{
    struct winsize size = {};
    if (ioctl(fTty, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
}

void Terminal::stop_job()
{
    if (!gInstalled[SIGTSTP])
        return;
    // The others of the job (a file manager that started the program, its shell) may have
    // stopped at once, and the shell may have taken the terminal back before it is put back
    // here. From the background, changing its modes would stop the program with SIGTTOU before
    // it stops itself; fg would then continue the job, and this stop would come after it,
    // leaving the program stopped in the foreground, with nobody to continue it.
    sigset_t ttou;
    sigset_t old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    bool drawing = !fSuspended;
    suspend();
    stop_this_process();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Continued in the background (bg), this stops the program again, as it should, until fg.
    if (drawing)
        resume();
}

void Terminal::ask_to_stop()
{
    if (!gInstalled[SIGTSTP])
        return;
    // The terminal as it was found first, while the program still has it: the others of the
    // job stop at once, and the shell then writes its prompt, which a screen put back after it
    // would hide.
    bool drawing = !fSuspended;
    suspend();
    // The whole group, as the terminal would send it: a file manager that started the program
    // stops with it. This process ignores it for the moment, and stops itself right after.
    send_stop(SIG_IGN, [] { kill(0, SIGTSTP); });
    stop_this_process();
    if (drawing)
        resume();
}

std::string Terminal::key(const char* name) const { return capability(name); }

void Terminal::put_back_at_once()
{
    // Never given back: the process ends at once.
    gInUse.lock();
    put_back_terminal();
}

bool Terminal::press_a_key(const char* prompt, int stop, const std::function<void()>& shown)
{
    struct termios keys = fModes;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    gModesChanged = true;
    tcsetattr(fTty, TCSANOW, &keys);
    // What was typed while the command ran was not meant for the prompt: it would answer it
    // before its output could be read.
    discard_input(fKeys);
    std::string line = "\r\n" + capability("smso") + prompt + capability("rmso");
    write_all(fTty, line.data(), line.size());
    if (shown)
        shown();
    bool alive = true;
    while (true) {
        // The terminal is watched for a hang-up also when the keys come from elsewhere.
        struct pollfd fds[4] = {{fKeys, POLLIN, 0},
                                {gNotes[0], POLLIN, 0},
                                {stop, POLLIN, 0},
                                {fKeys != fTty ? fTty : -1, 0, 0}};
        if (retry_interrupted([&] { return wait(fds, 4, -1); }) < 0)
            break;
        if ((fds[0].revents | fds[3].revents) & (POLLHUP | POLLERR | POLLNVAL)) {
            alive = false;
            break;
        }
        if (fds[0].revents & POLLIN) {
            char key[64];
            ssize_t got = retry_interrupted([&] { return read(fKeys, key, sizeof(key)); });
            alive = got > 0;
            // One key answers the prompt; what came with it (the rest of a paste) is no key
            // for the windows.
            if (alive)
                discard_input(fKeys);
            break;
        }
        if (fds[1].revents & POLLIN) {
            // Kept for the terminal thread, which handles them once the key is pressed; a
            // hang-up ends the wait, a stop request stops the program at the prompt.
            std::string notes = take_signals();
            if (notes.find('H') != std::string::npos) {
                fPending = notes;
                alive = false;
                break;
            }
            bool stopping = notes.find('S') != std::string::npos;
            if (stopping)
                stop_job();
            // Stopped, by the request or by SIGSTOP, which cannot be caught: the shell had the
            // terminal meanwhile, in its own modes.
            if (stopping || notes.find('C') != std::string::npos) {
                tcsetattr(fTty, TCSANOW, &keys);
                write_all(fTty, line.data(), line.size());
            }
            for (char note : notes) {
                if (note != 'S' && note != 'C')
                    fPending += note;
            }
        }
        if (fds[2].revents & POLLIN)
            break;
    }
    tcsetattr(fTty, TCSANOW, &fModes);
    gModesChanged = false;
    if (alive) {
        std::string erase = "\r" + capability("el");
        write_all(fTty, erase.data(), erase.size());
    }
    return alive;
}

void Terminal::close(bool hungUp)
{
    if (fClosed || fTty < 0)
        return;
    fClosed = true;
    if (fScreen != nullptr) {
        if (!fSuspended) {
            endwin();
            write_all(fTty, fPasteOff.data(), fPasteOff.size());
        }
        gCursesOn = false;
        tcsetattr(fTty, TCSADRAIN, &fModes);
        release_output();
        if (hungUp)
            ::signal(SIGHUP, SIG_IGN);
        remove_handlers(hungUp);
        delscreen(static_cast<SCREEN*>(fScreen));
        fScreen = nullptr;
        fclose(static_cast<FILE*>(fOut));
        fclose(static_cast<FILE*>(fIn));
    }
    fSuspended = true;
    ::close(fTty);
    fTty = -1;
    fKeys = -1;
    if (fInUse.owns_lock())
        fInUse.unlock();
}

} // namespace kit::terminal
