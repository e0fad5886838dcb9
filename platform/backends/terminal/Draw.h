// Drawing on the terminal's cells with curses: text of the kits (UTF-8) in cells, frames, and
// the pictures of windows, alerts and lists. The kits' frames are pixels; a cell stands for
// cells::kCellWidth by cells::kCellHeight of them. Used by the terminal thread alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CellLayout.h"
#include "Display.h"
#include "Editing.h"
#include "WindowState.h"

namespace kit::terminal {

enum Attribute : unsigned { kPlain = 0, kReverse = 1, kBold = 2, kDim = 4, kUnderline = 8 };

class Painter {
public:
    explicit Painter(bool unicode) : fUnicode(unicode) {}
    bool unicode() const { return fUnicode; }
    int rows() const;
    int cols() const;

    void clear();
    // Writes at most `cells` cells of text (all of it when -1), clipped to the clip box;
    // answers the cells written.
    int text(int row, int col, std::string_view utf8, unsigned attributes = kPlain, int cells = -1);
    void blank(int row, int col, int cells, unsigned attributes = kPlain);
    void frame(const Box& box, unsigned attributes = kPlain);
    // A line across a frame, joined to its sides.
    void rule(const Box& box, int row);
    void clip(const Box& box) { fClip = box; }
    void unclip();
    void place_cursor(int row, int col);
    void finish();

    // Symbols that need Unicode, with what a plain terminal shows instead.
    const char* ellipsis() const { return fUnicode ? "…" : "..."; }
    const char* drop_down() const { return fUnicode ? "▾" : "v"; }
    const char* check() const { return fUnicode ? "✓" : "*"; }
    const char* more_above() const { return fUnicode ? "▲" : "^"; }
    const char* more_below() const { return fUnicode ? "▼" : "v"; }
    const char* more_left() const { return fUnicode ? "‹" : "<"; }
    const char* more_right() const { return fUnicode ? "›" : ">"; }

private:
    bool visible(int row, int col) const;
    bool fUnicode;
    Box fClip{0, 0, 100000, 100000};
    int fCursorRow = -1, fCursorCol = -1;
};

// Draws the window where the layout put it (CellLayout.h); the cursor goes into the focused
// text field of the active one.
void draw_window(Painter& painter, ShownWindow& window, const WindowCells& cells, bool active);
// Where a pop-up field's open list goes, and the list itself.
Box field_list_box(const ShownWindow& window, const WindowCells& cells, int rows, int cols);
void draw_list(Painter& painter, ListState& list, const Box& box);

// The box of an alert on a screen of that size (its text in lines in the state), and the
// alert itself.
struct AlertLayout {
    Box box;
    int text_rows = 0; // rows the text gets in the box
};
AlertLayout alert_layout(const AlertRequest& alert, AlertState& state, int rows, int cols);
void draw_alert(Painter& painter, const AlertRequest& alert, AlertState& state);

Box menu_box(const MenuRequest& menu, ListState& list, int rows, int cols);

// The narrowest screen that can show the thing at all.
bool alert_fits(const AlertRequest& alert, int rows, int cols);

} // namespace kit::terminal
