#include "TerminalDisplay.h"

#include <curses.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "CellText.h"
#include "Fallback.h"
#include "Input.h"
#include "Pictures.h"
#include "RequestQueue.h"
#include "ShellHandOver.h"

namespace kit::terminal {

namespace {

constexpr const char* kPrompt = "Press a key to continue";

bool is_key(int type, unsigned code, int key)
{
    return type == KEY_CODE_YES && code == static_cast<unsigned>(key);
}
bool is_char(int type, unsigned code, unsigned c) { return type == OK && code == c; }
bool is_enter(int type, unsigned code)
{
    return is_char(type, code, '\r') || is_char(type, code, '\n') || is_key(type, code, KEY_ENTER);
}
bool is_escape(int type, unsigned code) { return is_char(type, code, 27); }
bool is_interrupt(int type, unsigned code) { return is_char(type, code, 3); }
bool is_tab(int type, unsigned code) { return is_char(type, code, '\t'); }
bool is_backtab(int type, unsigned code) { return is_key(type, code, KEY_BTAB); }
bool is_up(int type, unsigned code) { return is_key(type, code, KEY_UP); }
bool is_down(int type, unsigned code) { return is_key(type, code, KEY_DOWN); }
bool is_left(int type, unsigned code)
{
    return is_key(type, code, KEY_LEFT) || is_char(type, code, 2); // ^B
}
bool is_right(int type, unsigned code)
{
    return is_key(type, code, KEY_RIGHT) || is_char(type, code, 6); // ^F
}
bool is_home(int type, unsigned code)
{
    return is_key(type, code, KEY_HOME) || is_char(type, code, 1); // ^A
}
bool is_end(int type, unsigned code)
{
    return is_key(type, code, KEY_END) || is_char(type, code, 5); // ^E
}
bool is_printable(int type, unsigned code)
{
    return type == OK && code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0) &&
           code <= 0x10FFFF;
}

// The keys that move the selection of a list (a pop-up field's, the pop-up menu); false for
// any other key.
bool move_in_list(ListState& list, int type, unsigned code)
{
    int page = std::max(1, LINES - 2);
    if (is_up(type, code))
        list.up();
    else if (is_down(type, code))
        list.down();
    else if (is_key(type, code, KEY_HOME))
        list.first();
    else if (is_key(type, code, KEY_END))
        list.last();
    else if (is_key(type, code, KEY_PPAGE))
        list.page_up(page);
    else if (is_key(type, code, KEY_NPAGE))
        list.page_down(page);
    else
        return false;
    return true;
}

// The locale the terminal thread draws and reads keys in: the user's, unless that is the
// plain C locale, which says nothing about the terminal; then UTF-8, as terminals are today.
locale_t terminal_locale()
{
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

TerminalDisplay::TerminalDisplay()
    : fWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      fStopWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

TerminalDisplay::~TerminalDisplay()
{
    stop();
    if (fWake >= 0)
        ::close(fWake);
    if (fStopWake >= 0)
        ::close(fStopWake);
}

TerminalDisplay* TerminalDisplay::open(std::string* error)
{
    auto* display = new TerminalDisplay;
    if (display->fWake < 0 || display->fStopWake < 0) {
        *error = std::string("cannot make an event descriptor: ") + strerror(errno);
        delete display;
        return nullptr;
    }
    display->fThread = std::thread([display] { display->run(); });
    bool failed;
    {
        std::unique_lock lock(display->fMutex);
        display->fChanged.wait(lock, [&] { return display->fStarted; });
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

void TerminalDisplay::push(Request request)
{
    {
        std::lock_guard lock(fMutex);
        if (fStopped)
            return;
        enqueue(fQueue, std::move(request));
    }
    uint64_t one = 1;
    (void)!write(fWake, &one, sizeof(one));
}

int32 TerminalDisplay::ask(Request request)
{
    Waiter waiter;
    request.waiter = &waiter;
    {
        std::lock_guard lock(fMutex);
        if (fStopped)
            return -1;
        fQueue.push_back(std::move(request));
    }
    uint64_t one = 1;
    (void)!write(fWake, &one, sizeof(one));
    std::unique_lock lock(fMutex);
    fChanged.wait(lock, [&] { return waiter.done; });
    return waiter.answer;
}

void TerminalDisplay::answer(void* waiter, int32 value)
{
    if (waiter == nullptr)
        return;
    std::lock_guard lock(fMutex);
    auto* w = static_cast<Waiter*>(waiter);
    w->answer = value;
    w->done = true;
    fChanged.notify_all();
}

void TerminalDisplay::window_shown(const WindowSnapshot& window)
{
    push({Request::Shown, window.id, window, {}, {}, nullptr});
}

void TerminalDisplay::window_changed(const WindowSnapshot& window)
{
    push({Request::Changed, window.id, window, {}, {}, nullptr});
}

void TerminalDisplay::window_closed(int32 window)
{
    push({Request::Closed, window, {}, {}, {}, nullptr});
}

int32 TerminalDisplay::run_alert(const AlertRequest& alert)
{
    return ask({Request::Alert, -1, {}, alert, {}, nullptr});
}

int32 TerminalDisplay::run_menu(const MenuRequest& menu)
{
    return ask({Request::Menu, -1, {}, {}, menu, nullptr});
}

void TerminalDisplay::beep() { push({Request::Beep, -1, {}, {}, {}, nullptr}); }

void TerminalDisplay::before_command() { ask({Request::Suspend, -1, {}, {}, {}, nullptr}); }

void TerminalDisplay::after_command() { ask({Request::Resume, -1, {}, {}, {}, nullptr}); }

void TerminalDisplay::stop()
{
    {
        std::lock_guard lock(fMutex);
        if (fStopped || !fThread.joinable())
            return;
        fQueue.push_back({Request::Stop, -1, {}, {}, {}, nullptr});
    }
    uint64_t one = 1;
    (void)!write(fWake, &one, sizeof(one));
    (void)!write(fStopWake, &one, sizeof(one));
    fThread.join();
}

void TerminalDisplay::run()
{
    locale_t locale = terminal_locale();
    if (locale != static_cast<locale_t>(0))
        uselocale(locale);
    run_here();
    uselocale(LC_GLOBAL_LOCALE);
    if (locale != static_cast<locale_t>(0))
        freelocale(locale);
}

void TerminalDisplay::run_here()
{
    std::string error;
    bool opened = fTerminal.open(&error);
    {
        std::lock_guard lock(fMutex);
        fStarted = true;
        fStopped = !opened;
        fError = error;
        fChanged.notify_all();
    }
    if (!opened)
        return;
    int idle = 0;
    while (true) {
        struct pollfd fds[3] = {{fWake, POLLIN, 0}, {fTerminal.signals(), POLLIN, 0}, {-1, 0, 0}};
        // Keys are read only while something is on screen to take them: what is typed ahead
        // waits in the terminal for what comes. A hang-up is noticed all the same.
        bool reading = !fGone && !fTerminal.suspended();
        bool taking = reading && on_screen();
        if (reading)
            fds[2] = {fTerminal.input(), static_cast<short>(taking ? POLLIN : 0), 0};
        if (poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            for (char note : fTerminal.take_signals()) {
                switch (note) {
                case 'W':
                    if (!fGone)
                        fTerminal.update_size();
                    break;
                case 'H':
                    hang_up();
                    break;
                case 'S':
                    // Stopped from outside: the terminal as it was while we are stopped.
                    if (!fGone && !fTerminal.suspended()) {
                        fTerminal.suspend();
                        kill(getpid(), SIGSTOP);
                        fTerminal.resume();
                    }
                    break;
                case 'C':
                    if (!fGone && !fTerminal.suspended())
                        clearok(curscr, TRUE);
                    break;
                }
                fDirty = true;
            }
        }
        if (reading && (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)))
            hang_up();
        bool readable = taking && (fds[2].revents & POLLIN);
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            (void)!read(fWake, &count, sizeof(count));
        }
        while (true) {
            Request request;
            {
                std::lock_guard lock(fMutex);
                if (fQueue.empty())
                    break;
                request = std::move(fQueue.front());
                fQueue.pop_front();
            }
            if (!handle(request)) {
                finish();
                return;
            }
        }
        // The keys, for what is on screen now: those that came, and those that curses holds
        // already (typed ahead, or left from an escape sequence).
        bool any = false;
        while (!fGone && !fTerminal.suspended() && on_screen()) {
            wint_t code = 0;
            int type = get_wch(&code);
            if (type == ERR)
                break;
            any = true;
            key(type, static_cast<unsigned>(code));
        }
        // Readable without a key, again and again: the terminal is no more.
        idle = readable && !any ? idle + 1 : 0;
        if (idle > 100)
            hang_up();
        if (fDirty && !fGone && fCommands == 0) {
            show_again();
            if (!fTerminal.suspended())
                draw();
        }
    }
    finish();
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
        break;
    case Request::Suspend:
        fCommands++;
        if (!fGone)
            fTerminal.suspend();
        answer(request.waiter, 0);
        break;
    case Request::Resume:
        fCommands = std::max(0, fCommands - 1);
        if (fCommands == 0 && !fGone && !fTerminal.press_a_key(kPrompt, fStopWake))
            hang_up();
        fDirty = true;
        answer(request.waiter, 0);
        break;
    case Request::Stop:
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
    fGone = true;
    fTerminal.close(true);
    fprintf(stderr, "terminal display: the terminal has hung up; the windows on it are closed "
                    "without saving\n");
    for (ShownWindow* window : fWindows.stack())
        input::close(window->id);
    // Those who wait for an answer get what they get without a screen.
    while (const Screen::Alert* alert = fWindows.alert()) {
        int32 answer_ = alert->request.buttons.empty() ? -1 : 0;
        answer(fWindows.close_alert(), answer_);
    }
    for (void* waiter : fWindows.close_all())
        answer(waiter, -1);
}

void TerminalDisplay::finish()
{
    fTerminal.close();
    std::deque<Request> left;
    {
        std::lock_guard lock(fMutex);
        fStopped = true;
        left.swap(fQueue);
    }
    for (void* waiter : fWindows.close_all())
        answer(waiter, -1);
    for (Request& request : left)
        answer(request.waiter, -1);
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
    std::vector<std::pair<ShownWindow*, Box>> boxes;
    for (ShownWindow* window : fWindows.stack()) {
        bool fits = true;
        Box box = window_box(*window->picture, rows, cols, &fits);
        if (!fits && tooSmall.empty())
            tooSmall = "\"" + window->picture->title + "\" needs " + std::to_string(box.cols) +
                       "x" + std::to_string(box.rows);
        boxes.emplace_back(window, box);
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
    for (auto& [window, box] : boxes) {
        draw_window(painter, *window, box, window == active);
        if (window == active && window->open_field != 0 && window->list)
            draw_list(painter, *window->list, field_list_box(*window, box, rows, cols));
    }
    if (alert != nullptr)
        draw_alert(painter, alert->request, *fWindows.alert_state());
    if (menu != nullptr) {
        ListState& list = fWindows.menu_state()->list;
        draw_list(painter, list, menu_box(menu->request, list, rows, cols));
    }
    painter.finish();
}

void TerminalDisplay::key(int type, unsigned code)
{
    fDirty = true;
    if (is_char(type, code, 12)) { // ^L: everything drawn anew
        clearok(curscr, TRUE);
        return;
    }
    if (is_key(type, code, KEY_RESIZE))
        return;
    // What cannot be seen cannot be typed into; ^C still gets out.
    if (fTooSmall && !is_interrupt(type, code))
        return;
    if (MenuState* menu = fWindows.menu_state()) {
        menu_key(*menu, type, code);
        return;
    }
    if (const Screen::Alert* alert = fWindows.alert()) {
        alert_key(*fWindows.alert_state(), static_cast<int>(alert->request.buttons.size()), type,
                  code);
        return;
    }
    ShownWindow* window = fWindows.active();
    if (window == nullptr)
        return;
    if (window->open_field != 0 && window->list)
        list_key(*window, type, code);
    else
        window_key(*window, type, code);
}

void TerminalDisplay::move_focus(ShownWindow& window, int step)
{
    std::vector<uint64> order;
    for (const ViewSnapshot* view : focusable_views(*window.picture))
        order.push_back(view->serial);
    if (order.empty())
        return;
    int count = static_cast<int>(order.size());
    int at = -1;
    for (int i = 0; i < count; i++) {
        if (order[static_cast<size_t>(i)] == window.focus)
            at = i;
    }
    int next = at < 0 ? (step > 0 ? 0 : count - 1) : ((at + step) % count + count) % count;
    give_focus(window.id, order[static_cast<size_t>(next)]);
}

void TerminalDisplay::give_focus(int32 window, uint64 view)
{
    input::focus(window, view);
    if (ShownWindow* shown = fWindows.find(window))
        fWindows.focused(*shown, view, input::sent());
}

void TerminalDisplay::edited(ShownWindow& window, uint64 field)
{
    auto state = window.fields.find(field);
    if (state == window.fields.end())
        return;
    input::set_text(window.id, field, state->second.edit.text());
    fWindows.typed(window, field, input::sent());
}

void TerminalDisplay::window_key(ShownWindow& window, int type, unsigned code)
{
    int32 id = window.id;
    // ^C is the close box; Escape closes a dialog (a modal window), never an editor, whose
    // edits would go without a question.
    if (is_interrupt(type, code) || (is_escape(type, code) && is_modal(*window.picture))) {
        input::close(id);
        return;
    }
    if (is_key(type, code, KEY_F(6))) {
        fWindows.cycle();
        return;
    }
    if (is_tab(type, code)) {
        move_focus(window, 1);
        return;
    }
    if (is_backtab(type, code)) {
        move_focus(window, -1);
        return;
    }
    const ViewSnapshot* focus = window.view(window.focus);
    if (is_enter(type, code)) {
        // A button that has the keys is pressed; anywhere else Enter means the default button.
        if (focus != nullptr && focus->kind == ViewKind::Button)
            input::press(id, focus->serial);
        else
            input::enter(id);
        return;
    }
    if (focus == nullptr)
        return;
    switch (focus->kind) {
    case ViewKind::Button:
        if (is_char(type, code, ' '))
            input::press(id, focus->serial);
        else if (is_left(type, code) || is_up(type, code))
            move_focus(window, -1);
        else if (is_right(type, code) || is_down(type, code))
            move_focus(window, 1);
        break;
    case ViewKind::MenuField:
        if (is_char(type, code, ' ') || is_down(type, code)) {
            window.open_field = focus->serial;
            window.list.emplace(focus->items);
        } else if (is_left(type, code) || is_up(type, code)) {
            move_focus(window, -1);
        } else if (is_right(type, code)) {
            move_focus(window, 1);
        }
        break;
    case ViewKind::TextField: {
        auto state = window.fields.find(focus->serial);
        if (state == window.fields.end())
            break;
        LineEdit& edit = state->second.edit;
        bool changed = false;
        if (is_left(type, code))
            edit.left();
        else if (is_right(type, code))
            edit.right();
        else if (is_home(type, code))
            edit.home();
        else if (is_end(type, code))
            edit.end();
        else if (is_key(type, code, KEY_BACKSPACE) || is_char(type, code, 127) ||
                 is_char(type, code, 8))
            changed = edit.backspace();
        else if (is_key(type, code, KEY_DC) || is_char(type, code, 4)) // ^D
            changed = edit.erase();
        else if (is_char(type, code, 21)) // ^U
            changed = edit.erase_to_start();
        else if (is_char(type, code, 11)) // ^K
            changed = edit.erase_to_end();
        else if (is_up(type, code))
            move_focus(window, -1);
        else if (is_down(type, code))
            move_focus(window, 1);
        else if (is_printable(type, code)) {
            edit.insert(utf8_of(code));
            changed = true;
        }
        if (changed)
            edited(window, focus->serial);
        break;
    }
    default:
        break;
    }
}

void TerminalDisplay::list_key(ShownWindow& window, int type, unsigned code)
{
    if (move_in_list(*window.list, type, code))
        return;
    ListState& list = *window.list;
    if (is_enter(type, code)) {
        int chosen = list.selected();
        uint64 field = window.open_field;
        window.open_field = 0;
        window.list.reset();
        if (chosen >= 0)
            input::choose(window.id, field, chosen);
    } else if (is_escape(type, code) || is_interrupt(type, code) || is_tab(type, code)) {
        window.open_field = 0;
        window.list.reset();
    } else if (is_printable(type, code)) {
        list.type(static_cast<char32_t>(code));
    }
}

void TerminalDisplay::menu_key(MenuState& menu, int type, unsigned code)
{
    ListState& list = menu.list;
    if (move_in_list(list, type, code))
        return;
    int chosen = -2;
    if (is_enter(type, code) && list.selected() >= 0)
        chosen = list.selected();
    else if (is_escape(type, code) || is_interrupt(type, code))
        chosen = -1;
    else if (is_printable(type, code))
        list.type(static_cast<char32_t>(code));
    if (chosen == -2)
        return;
    answer(fWindows.close_menu(), chosen);
}

void TerminalDisplay::alert_key(AlertState& alert, int count, int type, unsigned code)
{
    int chosen = -2;
    if ((is_tab(type, code) || is_right(type, code)) && count > 0)
        alert.focus = (alert.focus + 1) % count;
    else if ((is_backtab(type, code) || is_left(type, code)) && count > 0)
        alert.focus = (alert.focus + count - 1) % count;
    else if (is_up(type, code))
        alert.first_line--;
    else if (is_down(type, code))
        alert.first_line++;
    else if (is_key(type, code, KEY_PPAGE))
        alert.first_line -= std::max(1, LINES - 6);
    else if (is_key(type, code, KEY_NPAGE))
        alert.first_line += std::max(1, LINES - 6);
    else if (is_key(type, code, KEY_HOME))
        alert.first_line = 0;
    else if (is_key(type, code, KEY_END))
        alert.first_line = 1 << 30;
    else if ((is_enter(type, code) || is_char(type, code, ' ')) && count > 0)
        chosen = alert.focus;
    else if ((is_escape(type, code) || is_interrupt(type, code)) && count == 1)
        chosen = 0;
    else if (count == 0 && (is_enter(type, code) || is_escape(type, code)))
        chosen = -1;
    if (chosen == -2)
        return;
    answer(fWindows.close_alert(), chosen);
}

} // namespace kit::terminal

namespace {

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

void stop_at_exit()
{
    if (gDisplay != nullptr)
        gDisplay->stop();
}

} // namespace

extern "C" __attribute__((visibility("default"))) kit::Display*
kit_terminal_open(std::string* error)
{
    kit::terminal::TerminalDisplay* display = kit::terminal::TerminalDisplay::open(error);
    if (display == nullptr)
        return nullptr;
    // Lives as long as the process: other threads may hold it.
    gDisplay = display;
    atexit(stop_at_exit);
    kit::set_shell_hand_over({&before_command, &after_command});
    return display;
}
