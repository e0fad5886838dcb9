// Text on a grid of character cells: how many cells a UTF-8 string takes on a terminal, how it
// is cut and wrapped to fit, and the layout measures of such a grid. Shared by the kits (which
// size widgets by it before anything is drawn) and the terminal back end (which draws them), so
// that both count the same cells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Display.h"

namespace kit::cells {

// The layout kit works in pixels; on a terminal one cell stands for this many of them, so the
// windows' own constraints (written for a desktop) keep their proportions.
constexpr float kCellWidth = 8;
constexpr float kCellHeight = 16;

// One character as the terminal shows it.
struct Glyph {
    std::string_view bytes; // the character's bytes in the text
    char32_t code = 0;      // U+FFFD for a byte that is not UTF-8
    int width = 1;          // cells: 0 for a combining mark, 1, or 2
    bool control = false;   // a control character, shown as ^X
};

std::vector<Glyph> glyphs(std::string_view text);
// The character that begins at text[at] (at < text.size()), as glyphs() has it.
Glyph glyph_at(std::string_view text, size_t at);
// Where the character that ends at text[at] begins (0 < at <= text.size()).
size_t glyph_before(std::string_view text, size_t at);
// Whether a character begins at text[at] (at <= text.size()); false inside one.
bool glyph_boundary(std::string_view text, size_t at);
int width(std::string_view text);

// What is drawn for a glyph: ^X for a control character, U+FFFD for what cannot be shown.
std::u32string shown(const Glyph& glyph);

// The text cut to at most `width` cells, ending in an ellipsis when it was longer.
std::string fit(std::string_view text, int width, bool unicode = true);

// The text in lines of at most `width` cells: it breaks at line breaks, and between words where
// a line would be too long; a word longer than a line is broken where the line ends.
std::vector<std::string> wrap(std::string_view text, int width);

// Pixel edges to cell edges, rounding to the nearest cell.
int column(float x);
int row(float y);

// Measures for the layout kit on a grid of cells: one text line and one control are a cell
// high, a button is its label with two cells of frame on each side, gaps are a row high and
// two columns wide.
const Metrics& metrics();

} // namespace kit::cells
