// The terminal display's own thread: the kits' requests, the terminal's signals, commands given
// the terminal, a hang-up, and the drawing. What each key does is TerminalKeys.cpp.
#include "TerminalDisplay.h"

#include <curses.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "CellText.h"
#include "Fallback.h"
#include "Input.h"
#include "Posix.h"
#include "ShellHandOver.h"
#include "TerminalStage.h"

namespace kit::terminal {

namespace {

constexpr const char* kPrompt = "Press a key to continue";

// Makes an event descriptor readable: the terminal thread's poll returns.
void wake_up(int eventFd)
{
    uint64_t one = 1;
    (void)!write(eventFd, &one, sizeof(one));
}

// The locale the terminal thread draws and reads keys in: the user's, unless that is the
// plain C locale, which says nothing about the terminal; then UTF-8, as terminals are today.
locale_t terminal_locale()
{
    // The empty name takes the character set from the environment. The name compared below is what
    // the C library calls plain ASCII.
    locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user != static_cast<locale_t>(0) &&
        strcmp(nl_langinfo_l(CODESET, user), "ANSI_X3.4-1968") != 0)
        return user;
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) {
        if (user != static_cast<locale_t>(0))
            freelocale(user);
        return utf8;
    }
    return user;
}

} // namespace

TerminalDisplay::TerminalDisplay() : fStopWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TerminalDisplay::~TerminalDisplay()
{
    stop();
    if (fStopWake >= 0)
        ::close(fStopWake);
    for (int end : fKeys) {
        if (end >= 0)
            ::close(end);
    }
}

TerminalDisplay* TerminalDisplay::open(std::string* error, const PlayOptions* script)
{
    auto* display = new TerminalDisplay;
    if (!display->usable() || display->fStopWake < 0) {
        *error = std::string("cannot make an event descriptor: ") + strerror(errno);
        delete display;
        return nullptr;
    }
    if (script != nullptr) {
        if (pipe2(display->fKeys, O_CLOEXEC) != 0) {
            *error =
                std::string("cannot make a pipe for the scripted user's keys: ") + strerror(errno);
            delete display;
            return nullptr;
        }
        display->fStage = std::make_unique<TerminalStage>(*display, *script);
    }
    display->fThread = std::thread([display] { display->run(); });
    bool failed;
    {
        std::unique_lock lock(display->fMutex);
        display->fAnswered.wait(lock, [&] { return display->fStarted; });
        failed = display->fStopped;
        *error = display->fError;
    }
    if (failed) {
        display->fThread.join();
        delete display;
        return nullptr;
    }
    return display;
}

const Metrics& TerminalDisplay::metrics() const { return cells::metrics(); }

void TerminalDisplay::play(std::vector<script::Action> actions)
{
    if (fStage)
        fStage->play(std::move(actions));
}

void TerminalDisplay::keys(std::string_view bytes)
{
    // A little at a time, as the thread reads them itself: the pipe never fills. A character
    // is never cut in two.
    constexpr size_t kAtOnce = 4096;
    while (!bytes.empty()) {
        size_t size = std::min(bytes.size(), kAtOnce);
        while (size > 1 && size < bytes.size() &&
               (static_cast<unsigned char>(bytes[size]) & 0xC0) == 0x80)
            size--;
        write_all(fKeys[1], bytes.data(), size);
        bytes.remove_prefix(size);
        read_keys();
    }
}

std::string TerminalDisplay::keys_refused() const
{
    if (fGone)
        return "the terminal has hung up";
    if (fCommands > 0 || fTerminal.suspended())
        return "a command has the terminal";
    if (fTooSmall)
        return "the terminal is too small for what is on screen";
    return "";
}

bool TerminalDisplay::caught_up()
{
    Held lock(fMutex);
    return queued(lock) == 0 && fCommands == 0;
}

void TerminalDisplay::wake_stage() { push({StageJobs, -1, {}, {}, {}, {}, nullptr}); }

void TerminalDisplay::before_command() { ask({Suspend, -1, {}, {}, {}, {}, nullptr}); }

void TerminalDisplay::after_command() { ask({Resume, -1, {}, {}, {}, {}, nullptr}); }

void TerminalDisplay::stop()
{
    {
        Held lock(fMutex);
        if (fStopped || !fThread.joinable())
            return;
    }
    push({Stop, -1, {}, {}, {}, {}, nullptr});
    wake_up(fStopWake);
    fThread.join();
}

void TerminalDisplay::run()
{
    locale_t locale = terminal_locale();
    // uselocale affects this thread alone, so the program's own locale is untouched. The thread
    // leaves the locale before it is freed.
    if (locale != static_cast<locale_t>(0))
        uselocale(locale);
    run_here();
    uselocale(LC_GLOBAL_LOCALE);
    if (locale != static_cast<locale_t>(0))
        freelocale(locale);
}

void TerminalDisplay::run_here()
{
    Result opened = fTerminal.open(fKeys[0]);
    {
        std::lock_guard lock(fMutex);
        fStarted = true;
        fStopped = opened.is_fail();
        fError = opened.reason();
        fAnswered.notify_all();
    }
    if (opened.is_fail())
        return;
    int idle = 0;
    while (true) {
        struct pollfd fds[4] = {
            {wake_fd(), POLLIN, 0}, {fTerminal.signals(), POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
        // Keys are read only while something is on screen to take them: what is typed ahead
        // waits in the terminal for what comes. A hang-up is noticed all the same, also when
        // the keys come from elsewhere (a scripted user).
        bool reading = !fGone && !fTerminal.suspended();
        bool taking = reading && on_screen();
        if (reading) {
            fds[2] = {fTerminal.input(), static_cast<short>(taking ? POLLIN : 0), 0};
            if (fTerminal.input() != fTerminal.tty())
                fds[3] = {fTerminal.tty(), 0, 0};
        }
        // A filter clears itself after a pause in the typing.
        int timeout = -1;
        if (fFilterClears) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *fFilterClears - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        if (fTerminal.wait(fds, 4, timeout) < 0 && errno != EINTR)
            break;
        if (fFilterClears && std::chrono::steady_clock::now() >= *fFilterClears)
            filter_paused();
        if (fds[1].revents & POLLIN)
            handle_signals();
        if (reading && ((fds[2].revents | fds[3].revents) & (POLLHUP | POLLERR | POLLNVAL)))
            hang_up();
        bool readable = taking && (fds[2].revents & POLLIN);
        if (fds[0].revents & POLLIN)
            clear_wake();
        for (Request request; next(&request);) {
            if (!handle(request)) {
                finish();
                return;
            }
        }
        bool any = read_keys();
        // Readable without a key, again and again: the terminal is no more.
        idle = readable && !any ? idle + 1 : 0;
        if (idle > 100)
            hang_up();
        if (fDirty && fStage)
            fStage->displayed();
        if (fDirty && !fGone && fCommands == 0) {
            show_again();
            if (!fTerminal.suspended())
                draw();
        }
    }
    finish();
}

void TerminalDisplay::handle_signals()
{
    for (char note : fTerminal.take_signals()) {
        switch (note) {
        case 'W':
            // A terminal that is away (for a command) is measured when it comes back.
            if (!fGone && !fTerminal.suspended())
                fTerminal.update_size();
            break;
        case 'H':
            hang_up();
            break;
        case 'S':
            // ^Z, or a stop from outside: the terminal as it was found while we are stopped,
            // also while a command has it (the command stops with us).
            if (!fGone)
                fTerminal.stop_job();
            break;
        case 'C':
            if (!fGone)
                fTerminal.continued();
            break;
        }
        fDirty = true;
    }
}

bool TerminalDisplay::handle(Request& request)
{
    switch (request.kind) {
    case Request::Shown:
        if (fGone) {
            input::close(request.window);
            break;
        }
        if (uint64 focus = fWindows.shown(request.picture))
            give_focus(request.window, focus);
        fDirty = true;
        break;
    case Request::Changed:
        if (fGone)
            break;
        if (uint64 focus = fWindows.changed(request.picture))
            give_focus(request.window, focus);
        fDirty = true;
        break;
    case Request::Closed:
        fWindows.closed(request.window);
        fDirty = true;
        break;
    case Request::Alert:
        if (fGone) {
            answer(request.waiter, fallback::alert(request.alert));
            break;
        }
        fWindows.open_alert(request.alert, request.waiter);
        fDirty = true;
        break;
    case Request::Menu:
        if (fGone) {
            answer(request.waiter, -1);
            break;
        }
        fWindows.open_menu(request.menu, request.waiter);
        fDirty = true;
        break;
    case Request::Beep:
        if (!fGone && !fTerminal.suspended())
            ::beep();
        if (fStage)
            fStage->beeped();
        break;
    case Suspend:
        fCommands++;
        if (!fGone)
            fTerminal.suspend();
        answer(request.waiter, 0);
        break;
    case Resume:
        fCommands = std::max(0, fCommands - 1);
        // A scripted user presses the key as soon as the prompt shows.
        if (fCommands == 0 && !fGone &&
            !fTerminal.press_a_key(kPrompt, fStopWake,
                                   fStage ? [this] { fStage->prompted(); }
                                          : std::function<void()>()))
            hang_up();
        // What came while the prompt showed (a new size, a hang-up) counts now.
        handle_signals();
        fDirty = true;
        answer(request.waiter, 0);
        break;
    case StageJobs:
        for (ThreadStage::Job& job : fStage->take_jobs())
            job.work();
        break;
    case Stop:
        return false;
    }
    return true;
}

bool TerminalDisplay::on_screen() const
{
    return !fWindows.empty() || fWindows.alert() != nullptr || fWindows.menu() != nullptr;
}

void TerminalDisplay::show_again()
{
    if (on_screen() && fTerminal.suspended())
        fTerminal.resume();
}

void TerminalDisplay::hang_up()
{
    if (fGone)
        return;
    // Set first, so a second report of the same hang-up, by signal and by poll, returns at once.
    fGone = true;
    // Closed before the message is printed, so that standard error is the real one again and not
    // the memory file.
    fTerminal.close(true);
    fprintf(stderr, "terminal display: the terminal has hung up; the windows on it are closed "
                    "without saving\n");
    for (ShownWindow* window : fWindows.stack())
        input::close(window->id);
    // Those who wait for an answer get what they get without a screen.
    while (const Screen::Alert* alert = fWindows.alert()) {
        // Worked out while the alert is still there to read; close_alert() then removes it and
        // hands over its waiter. An alert with buttons gets 0, one without gets -1.
        int32 answer_ = alert->request.buttons.empty() ? -1 : 0;
        answer(fWindows.close_alert(), answer_);
    }
    for (Waiter* waiter : fWindows.close_all())
        answer(waiter, -1);
}

void TerminalDisplay::finish()
{
    if (fStage)
        fStage->stop();
    fTerminal.close();
    for (Waiter* waiter : fWindows.close_all())
        answer(waiter, -1);
    {
        Held lock(fMutex);
        fStopped = true;
    }
    // What is still queued is dropped, and whoever waits for it gets no answer.
    close();
}

void TerminalDisplay::draw()
{
    fDirty = false;
    Painter painter(fTerminal.unicode());
    painter.clear();
    int rows = painter.rows();
    int cols = painter.cols();

    // Everything on screen must fit; what does not is said instead.
    std::string tooSmall;
    std::vector<std::pair<ShownWindow*, WindowCells>> laidOut;
    for (ShownWindow* window : fWindows.stack()) {
        WindowCells cells = lay_out(*window->picture, rows, cols);
        if (!cells.fits && tooSmall.empty())
            tooSmall = "\"" + window->picture->title + "\" needs " +
                       std::to_string(cells.needs_cols) + "x" + std::to_string(cells.needs_rows);
        laidOut.emplace_back(window, std::move(cells));
    }
    const Screen::Alert* alert = fWindows.alert();
    if (alert != nullptr && !alert_fits(alert->request, rows, cols) && tooSmall.empty())
        tooSmall = "an alert needs more room";
    const Screen::Menu* menu = fWindows.menu();
    if (menu != nullptr && (rows < 3 || cols < 8) && tooSmall.empty())
        tooSmall = "a menu needs more room";
    fTooSmall = !tooSmall.empty();
    if (fTooSmall) {
        std::string message = "The terminal is too small: " + tooSmall + " cells, it has " +
                              std::to_string(cols) + "x" + std::to_string(rows) + ".";
        std::vector<std::string> lines = cells::wrap(message, std::max(1, cols - 2));
        int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
        for (size_t i = 0; i < lines.size(); i++)
            painter.text(top + static_cast<int>(i),
                         std::max(0, (cols - cells::width(lines[i])) / 2), lines[i], kBold);
        painter.finish();
        return;
    }

    ShownWindow* active = menu == nullptr && alert == nullptr ? fWindows.active() : nullptr;
    for (auto& [window, cells] : laidOut) {
        draw_window(painter, *window, cells, window == active);
        if (window == active && window->open_field != 0 && window->list)
            draw_list(painter, *window->list, field_list_box(*window, cells, rows, cols));
    }
    if (alert != nullptr)
        draw_alert(painter, alert->request, *fWindows.alert_state());
    if (menu != nullptr) {
        ListState& list = fWindows.menu_state()->list;
        draw_list(painter, list, menu_box(menu->request, list, rows, cols));
    }
    painter.finish();
}

} // namespace kit::terminal

namespace {

// Set once by kit_terminal_open() and not cleared, so the functions below can still use it during
// exit, when the display may already have stopped.
kit::terminal::TerminalDisplay* gDisplay = nullptr;

void before_command()
{
    if (gDisplay != nullptr)
        gDisplay->before_command();
}

void after_command()
{
    if (gDisplay != nullptr)
        gDisplay->after_command();
}

// Joins the terminal thread when the process exits normally, which restores the terminal and
// prints the held output. If the thread has already been joined, stop() returns at once.
void stop_at_exit()
{
    if (gDisplay != nullptr)
        gDisplay->stop();
}

} // namespace

extern "C" __attribute__((visibility("default"))) kit::Display*
kit_terminal_open(std::string* error)
{
    // A scripted user at the keyboard: the script is read before the terminal is touched.
    std::optional<kit::PlayOptions> script;
    if (const char* path = getenv("UI_TERMINAL_SCRIPT"); path != nullptr && *path != '\0') {
        script.emplace();
        kit::Result read = kit::ThreadStage::read_options("UI_TERMINAL_SCRIPT", &*script);
        if (read.is_fail()) {
            fprintf(stderr, "UI_TERMINAL_SCRIPT: %s\n", read.reason().c_str());
            _exit(3);
        }
    }
    kit::terminal::TerminalDisplay* display =
        kit::terminal::TerminalDisplay::open(error, script ? &*script : nullptr);
    if (display == nullptr)
        return nullptr;
    // Lives as long as the process: other threads may hold it.
    gDisplay = display;
    atexit(stop_at_exit);
    kit::set_shell_hand_over({&before_command, &after_command});
    // Last, so that the player's check at exit comes while the terminal still shows the windows.
    if (script)
        display->play(std::move(script->actions));
    return display;
}
