// Where a window and its views go on the terminal's cells. A window that fits the screen at the
// size its frame asks for keeps the kits' layout, each view rounded to the nearest cells. On a
// narrower screen the window is laid out again in cells, as a layout would for that width: its
// text and pop-up fields shrink to a few cells, its spacers to nothing, a row of buttons that
// is still too wide goes on in a row below, and a button wider than the window's whole width
// shortens its label; nothing is ever cut off at the window's edge. Used by the terminal thread
// alone, without curses.
#pragma once

#include <map>

#include "Display.h"

namespace kit::terminal {

struct Box {
    int top = 0, left = 0, rows = 0, cols = 0;
    int bottom() const { return top + rows - 1; }
    int right() const { return left + cols - 1; }
};

// A view's place in cells, in the screen's coordinates.
struct CellRect {
    int top = 0, left = 0, rows = 1, cols = 1;
    int line() const { return top + (rows > 1 ? (rows - 1) / 2 : 0); } // where one line goes
};

struct WindowCells {
    Box box;          // the window with its frame, on the screen
    bool fits = true; // false: the screen is too small for the window at its narrowest
    // The size the window needs: the box's, laid out as wide as the screen, or as narrow as it
    // gets when the screen is narrower still.
    int needs_cols = 0, needs_rows = 0;
    std::map<uint64, CellRect> views; // every view by its serial
};

// The narrowest a text field's text gets, in cells.
constexpr int kNarrowestField = 8;

// The cells a field's label takes left of the field, the blank after it included (none
// without a label): what the layout leaves it and where the drawing puts the field.
int label_cells(const ViewPicture& view);

WindowCells lay_out(const WindowPicture& window, int rows, int cols);

} // namespace kit::terminal
