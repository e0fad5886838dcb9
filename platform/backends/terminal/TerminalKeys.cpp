// What each key does on the terminal display (docs/terminal.md has the table): in a window, in
// a pop-up field's open list, in the pop-up menu and in an alert. The keys come as curses reads
// them (get_wch: a character, or a key code for the keys that have one) and go to the kits as a
// user's input would.
#include "TerminalDisplay.h"

#include <curses.h>

#include <algorithm>
#include <optional>

#include "Input.h"
#include "Pictures.h"

namespace kit::terminal {

namespace {

// The type from get_wch has to match as well as the number, because characters and key codes
// overlap. In ncurses KEY_BACKSPACE is 263, which is also the code point of U+0107, so a test on
// the code alone would take that letter for a Backspace.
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
// Control characters are kept out at both ends: below 0x20, DEL, and 0x80 to 0x9F. 0xA0 and above
// passes, up to the last Unicode code point. Key codes fail because their type is not OK.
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
    if (is_up(type, code) || is_char(type, code, 16)) // ^P
        list.up();
    else if (is_down(type, code) || is_char(type, code, 14)) // ^N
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

bool is_backspace(int type, unsigned code)
{
    return is_key(type, code, KEY_BACKSPACE) || is_char(type, code, 127) || is_char(type, code, 8);
}

// ^G, as in the line editors: leave the list without choosing.
bool is_abandon(int type, unsigned code) { return is_char(type, code, 7); }

// The keys that edit what was typed to filter a list; false for any other key.
bool edit_filter(ListState& list, int type, unsigned code)
{
    if (is_printable(type, code))
        list.type(static_cast<char32_t>(code));
    else if (is_backspace(type, code))
        list.erase_letter();
    else if (is_char(type, code, 21)) // ^U
        list.clear_filter();
    else
        return false;
    return true;
}

// A key as curses reads it: a character (OK) or a key code (KEY_CODE_YES).
struct Key {
    int type;
    unsigned code;
};

// The next key that has come, if one has.
std::optional<Key> key_waiting()
{
    wint_t code = 0;
    int type = get_wch(&code);
    if (type == ERR)
        return std::nullopt;
    return Key{type, static_cast<unsigned>(code)};
}

// Terminals send a pasted line break as a carriage return (or both): in the text it is a line
// break, as in the shell's command line.
std::string line_breaks_of(const std::string& pasted)
{
    std::string text;
    text.reserve(pasted.size());
    for (size_t at = 0; at < pasted.size(); at++) {
        if (pasted[at] != '\r') {
            text += pasted[at];
            continue;
        }
        text += '\n';
        if (at + 1 < pasted.size() && pasted[at + 1] == '\n')
            at++;
    }
    return text;
}

} // namespace

bool TerminalDisplay::read_keys()
{
    bool any = false;
    // A key read to see what came right behind the one before it, handled in its turn.
    std::optional<Key> ahead;
    while (ahead || (!fGone && !fTerminal.suspended() && on_screen())) {
        if (fPasting) {
            if (!read_paste())
                break;
            any = true;
            continue;
        }
        std::optional<Key> got = ahead ? ahead : key_waiting();
        ahead.reset();
        if (!got)
            break;
        any = true;
        auto [type, code] = *got;
        if (type == KEY_CODE_YES && static_cast<int>(code) == kPasteStart) {
            // What follows is the paste's text, byte for byte: with the keypad off, an escape
            // sequence or a DEL in it stays text instead of becoming a key.
            fPasting = true;
            fPasted.clear();
            keypad(stdscr, FALSE);
            continue;
        }
        if (is_printable(type, code) && typing_into_field() != nullptr) {
            // Letters that came together (typed ahead, or a paste the terminal did not mark)
            // go into the field as one edit, one text for the kits instead of one a letter.
            std::string letters = utf8_of(static_cast<char32_t>(code));
            while ((ahead = key_waiting()) && is_printable(ahead->type, ahead->code)) {
                letters += utf8_of(static_cast<char32_t>(ahead->code));
                ahead.reset();
            }
            insert_text(letters);
            continue;
        }
        bool enter = is_enter(type, code);
        if (enter || (is_char(type, code, ' ') && space_presses())) {
            // Enter, or a blank where it would press a button or open a list, with more input
            // right behind it came faster than anyone types: a line break or a blank of a
            // paste that the terminal did not mark, which presses, opens and chooses nothing.
            // What came behind it may be another line break of it.
            ahead = key_waiting();
            if (ahead && !is_key(ahead->type, ahead->code, KEY_RESIZE)) {
                insert_text(enter ? "\n" : " ");
                continue;
            }
        }
        key(type, code);
    }
    return any;
}

bool TerminalDisplay::read_paste()
{
    const std::string& end = fTerminal.paste_end();
    while (true) {
        int byte = getch();
        if (byte == ERR)
            return false;
        if (byte > 0xFF) // a key of curses' own making (a new size), no byte of the paste
            continue;
        fPasted += static_cast<char>(byte);
        if (fPasted.size() >= end.size() &&
            fPasted.compare(fPasted.size() - end.size(), end.size(), end) == 0)
            break;
    }
    fPasted.resize(fPasted.size() - end.size());
    fPasting = false;
    keypad(stdscr, TRUE);
    insert_text(line_breaks_of(fPasted));
    fPasted.clear();
    return true;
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
    if (is_char(type, code, 26)) { // ^Z: back to the shell until fg
        fTerminal.ask_to_stop();
        return;
    }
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

bool TerminalDisplay::space_presses()
{
    if (fWindows.menu() != nullptr || fWindows.alert() != nullptr)
        return false;
    ShownWindow* window = fWindows.active();
    if (window == nullptr || (window->open_field != 0 && window->list))
        return false;
    const ViewPicture* focus = window->view(window->focus);
    return focus != nullptr &&
           (focus->kind == ViewKind::Button || focus->kind == ViewKind::MenuField);
}

ShownWindow* TerminalDisplay::typing_into_field()
{
    if (fTooSmall || fWindows.menu() != nullptr || fWindows.alert() != nullptr)
        return nullptr;
    ShownWindow* window = fWindows.active();
    if (window == nullptr || (window->open_field != 0 && window->list) ||
        window->fields.count(window->focus) == 0)
        return nullptr;
    return window;
}

void TerminalDisplay::insert_text(const std::string& text)
{
    fDirty = true;
    // Text never presses, moves or chooses: into a menu, a list, an alert or onto a button it
    // goes nowhere.
    ShownWindow* window = typing_into_field();
    if (text.empty() || window == nullptr)
        return;
    window->fields.at(window->focus).edit.insert(text);
    edited(*window, window->focus);
}

void TerminalDisplay::filter_typed(const ListState& list)
{
    if (list.filter().empty())
        fFilterClears.reset();
    else
        fFilterClears = std::chrono::steady_clock::now() + kFilterPause;
}

ListState* TerminalDisplay::list_taking_keys()
{
    if (MenuState* menu = fWindows.menu_state())
        return &menu->list;
    if (fWindows.alert() != nullptr)
        return nullptr;
    ShownWindow* window = fWindows.active();
    return window != nullptr && window->open_field != 0 && window->list ? &*window->list : nullptr;
}

void TerminalDisplay::filter_paused()
{
    fFilterClears.reset();
    ListState* list = list_taking_keys();
    if (list != nullptr && list->clear_filter())
        fDirty = true;
}

void TerminalDisplay::move_focus(ShownWindow& window, int step)
{
    std::vector<uint64> order;
    for (const ViewPicture* view : focusable_views(*window.picture))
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

// The input goes out first, so that input::sent() then gives the stamp belonging to this change.
// WindowState compares that stamp with later pictures and ignores the focus in those made before
// it.
void TerminalDisplay::give_focus(int32 window, uint64 view)
{
    input::focus(window, view);
    if (ShownWindow* shown = fWindows.find(window))
        fWindows.focused(*shown, view, input::sent());
}

// Sends the whole text of the line, not the single edit, and then notes the stamp. Without the
// stamp, a picture made before this key would put the old text back into the line.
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
    const ViewPicture* focus = window.view(window.focus);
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
        else if (is_backspace(type, code))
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
    ListState& list = *window.list;
    if (move_in_list(list, type, code))
        return;
    if (edit_filter(list, type, code)) {
        filter_typed(list);
        return;
    }
    bool close = false;
    if (is_enter(type, code)) {
        int chosen = list.selected();
        if (chosen >= 0)
            input::choose(window.id, window.open_field, chosen);
        close = chosen >= 0;
    } else if (is_escape(type, code)) {
        // A filtered list shows all again first.
        close = !list.clear_filter();
    } else {
        close = is_interrupt(type, code) || is_abandon(type, code) || is_tab(type, code);
    }
    if (close) {
        window.open_field = 0;
        window.list.reset();
    }
}

void TerminalDisplay::menu_key(MenuState& menu, int type, unsigned code)
{
    ListState& list = menu.list;
    if (move_in_list(list, type, code))
        return;
    if (edit_filter(list, type, code)) {
        filter_typed(list);
        return;
    }
    int chosen = -2;
    if (is_enter(type, code) && list.selected() >= 0)
        chosen = list.selected();
    else if (is_escape(type, code) && !list.clear_filter())
        chosen = -1;
    else if (is_interrupt(type, code) || is_abandon(type, code))
        chosen = -1;
    if (chosen == -2)
        return;
    answer(fWindows.close_menu(), chosen);
}

void TerminalDisplay::alert_key(AlertState& alert, int count, int type, unsigned code)
{
    // -2 again means no answer yet. Focus wraps: with three buttons, Shift-Tab from 0 gives (0 + 3
    // - 1) % 3 = 2. Escape and ^C answer only when there is a single button, since with several
    // they could not tell which was meant. An alert without buttons is ended by Enter or Escape
    // with -1.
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
    // The alert's state is erased by close_alert(), which is why the answer was first copied into
    // chosen.
    answer(fWindows.close_alert(), chosen);
}

} // namespace kit::terminal
