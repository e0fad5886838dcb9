// What the keyboard does to the widgets of a terminal window, apart from any drawing: a line of
// text being edited, and a list (a pop-up menu) being chosen from. Both work on the kits' own
// data (UTF-8 text, menu entries) and are owned by the terminal back end's window state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Display.h"

namespace kit::terminal {

// One line of UTF-8 text with a cursor. The cursor moves by characters; a byte that is not
// UTF-8 counts as one character and is kept as it is, so editing one end of a text never
// changes the other. The text is the kits' own (shared with the picture it came in); an edit
// makes a new text that shares the rest of the old one (SharedText::replaced), and only the
// bytes around the cursor and in sight are ever looked at, so that a key costs the same in a
// command of ten bytes and in one of fifty megabytes.
class LineEdit {
public:
    // A text from the kits (a loaded command): shown from its start, the cursor there.
    void set(const SharedText& text);
    const SharedText& text() const { return fText; }
    // In characters, counted over the whole text (for a look from outside, not for each key).
    size_t cursor() const;
    size_t length() const;

    void insert(std::string_view utf8);
    bool backspace(); // false when nothing changed
    bool erase();     // the character under the cursor
    bool erase_to_start();
    bool erase_to_end();
    void left();
    void right();
    void home() { fCursor = 0; }
    void end() { fCursor = fText.size(); }

    // What a field `width` cells wide shows: the text from its scrolled-to start, the cell of
    // the cursor in it, and whether text is hidden before or after what is shown. The scroll
    // keeps the cursor in sight.
    struct View {
        std::string text;
        int cursor_cell = 0;
        bool more_before = false;
        bool more_after = false;
    };
    View view(int width);

private:
    // The text with bytes [from, to) replaced by those given; the cursor goes after them.
    void replace(size_t from, size_t to, std::string_view with);
    // The cells that the characters in [from, to) take, counted only up to limit (when they
    // take more, some number above it).
    int cells_between(size_t from, size_t to, int limit) const;
    // From `at` back over the characters before it, no further than `floor`, for as long as
    // they fit into width cells beside the `used` ones and the cursor's.
    size_t back_while_fits(size_t at, size_t floor, int used, int width) const;

    SharedText fText;
    size_t fCursor = 0; // a byte offset, at the start of a character
    size_t fFirst = 0;  // likewise: the first character in sight
};

// A list of menu entries with one of them selected. Separators and disabled entries are shown
// but never selected. Letters typed into it filter it: only the entries whose labels hold them
// (case aside) are shown, separators none, and the first of those that starts with them is
// selected. `top` is the first row in sight when the list is taller than its box; rows count
// the entries shown.
class ListState {
public:
    explicit ListState(std::vector<MenuEntry> items = {});

    const std::vector<MenuEntry>& items() const { return fItems; }
    // The entries shown, by their index in items(), in order.
    const std::vector<int>& shown() const { return fShown; }
    // The entry chosen by Enter, by its index in items(); -1: nothing can be chosen.
    int selected() const;
    int top() const { return fTop; }
    bool selectable(int index) const;

    void select(int index); // the nearest selectable entry at or after index (else before)
    void up();
    void down();
    void first();
    void last();
    void page_up(int rows);
    void page_down(int rows);

    // What was typed to filter the list, in UTF-8; empty: the whole list.
    const std::string& filter() const { return fFilter; }
    void type(char32_t letter);
    // The last letter of the filter goes; false when there was none.
    bool erase_letter();
    // The whole list again, with the entry selected that was; false when it was not filtered.
    bool clear_filter();

    // Keeps the selected entry in a box of `rows` rows.
    void scroll_into(int rows);

private:
    void refilter();
    int row_of(int index) const; // in shown(), -1 when not shown
    void move_rows(int from, int step);

    std::vector<MenuEntry> fItems;
    std::vector<int> fShown;
    int fSelected = -1;
    int fTop = 0;
    std::string fFilter;
};

std::string utf8_of(char32_t code);

} // namespace kit::terminal
