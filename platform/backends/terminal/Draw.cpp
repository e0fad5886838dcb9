/*
 * Paints pictures of windows, lists and alerts on the curses screen. Painter is the layer below:
 * it turns UTF-8 and attributes into cells, drops what falls outside the clip box, and holds the
 * cursor's place until finish() shows the frame. The functions above it first get a box, from the
 * window's layout, list_box() or alert_layout(), then blank that area, frame it and fill it, so
 * what is drawn later covers what was drawn before. Drawing is not free of side effects: it
 * scrolls text fields, lists and alert texts so that they suit the size they are drawn at.
 */
#include "Draw.h"

#include <curses.h>

#include <algorithm>

#include "CellText.h"
#include "Pictures.h"

namespace kit::terminal {

namespace {

// The bits combine: kReverse | kDim becomes A_REVERSE | A_DIM, and kPlain, with no bit set, stays
// A_NORMAL.
attr_t curses_attributes(unsigned attributes)
{
    attr_t out = A_NORMAL;
    if (attributes & kReverse)
        out |= A_REVERSE;
    if (attributes & kBold)
        out |= A_BOLD;
    if (attributes & kDim)
        out |= A_DIM;
    if (attributes & kUnderline)
        out |= A_UNDERLINE;
    return out;
}

// Does no clipping of its own: callers ask visible() first.
void put(int row, int col, const cchar_t* symbol) { mvadd_wch(row, col, symbol); }

// A field's label, left of the field and a blank away from it: the cells it takes, blank
// included (none without a label).
int draw_label(Painter& painter, const ViewPicture& view, const CellRect& cell, unsigned dim)
{
    // label_cells() counts the blank after the label, so the text gets one cell less: of 7 cells
    // the label fills at most 6.
    int labelCells = label_cells(view);
    if (labelCells > 0)
        painter.text(cell.line(), cell.left, view.label, dim, labelCells - 1);
    return labelCells;
}

} // namespace

// LINES and COLS are curses' own globals: they mean something only once curses has started, and
// they follow a resize it has handled.
int Painter::rows() const { return LINES; }

int Painter::cols() const { return COLS; }

void Painter::clear()
{
    // erase() blanks only curses' copy of the screen, so the refresh in finish() sends just the
    // cells that changed; curses' clear() would force a full repaint.
    erase();
    // With no place set, finish() hides the cursor unless something drawn after this asks for it.
    fCursorRow = fCursorCol = -1;
    unclip();
}

// Reads the screen's size afresh, so a clip box set before a resize does not linger.
void Painter::unclip() { fClip = {0, 0, rows(), cols()}; }

// The clip box's edges are inclusive, so one with no rows or columns lets nothing through. The
// screen is tested as well because a clip box may reach beyond it.
bool Painter::visible(int row, int col) const
{
    return row >= fClip.top && row <= fClip.bottom() && col >= fClip.left && col <= fClip.right() &&
           row >= 0 && row < rows() && col >= 0 && col < cols();
}

// Goes through the text glyph by glyph. The answer counts the cells of clipped glyphs too, so a
// caller can go on at col plus the answer whatever was visible.
int Painter::text(int row, int col, std::string_view utf8, unsigned attributes, int limit)
{
    attr_t attrs = curses_attributes(attributes);
    int used = 0;
    std::vector<cells::Glyph> all = cells::glyphs(utf8);
    for (size_t i = 0; i < all.size(); i++) {
        const cells::Glyph& glyph = all[i];
        if (glyph.width == 0)
            continue; // joined to the character before it, below
        // A wide glyph is never halved by the limit: with 4 of 5 cells used, a two-cell glyph ends
        // the text and the answer is 4.
        if (limit >= 0 && used + glyph.width > limit)
            break;
        int at = col + used;
        used += glyph.width;
        // A wide glyph needs both its cells visible, or it is left out whole. The loop goes on
        // instead of stopping, since a text that begins left of the clip box may still run into
        // it.
        if (!visible(row, at) || !visible(row, at + glyph.width - 1))
            continue;
        if (!fUnicode && (glyph.code >= 0x80 || glyph.control)) {
            // A control character shows in caret form: 0x01 + 0x40 is 'A', giving ^A, and 0x7F
            // gives ^?. Another character beyond ASCII becomes one '?' for each of its cells, so
            // what follows keeps its column.
            std::string shown =
                glyph.control
                    ? std::string{'^',
                                  static_cast<char>(glyph.code == 0x7F ? '?' : glyph.code + 0x40)}
                    : std::string(static_cast<size_t>(glyph.width), '?');
            // Unlike a cchar_t, a plain string carries no attributes and takes the window's; they
            // are set back to normal afterwards so that they do not leak into later output.
            attr_set(attrs, 0, nullptr);
            mvaddnstr(row, at, shown.c_str(), static_cast<int>(shown.size()));
            attr_set(A_NORMAL, 0, nullptr);
            continue;
        }
        std::u32string symbols = cells::shown(glyph);
        if (glyph.control) {
            // The symbols that stand for a control character go one to a cell, since a cchar_t
            // holds a single spacing character.
            for (size_t k = 0; k < symbols.size(); k++) {
                wchar_t one[2] = {static_cast<wchar_t>(symbols[k]), 0};
                cchar_t cell;
                setcchar(&cell, one, attrs, 0, nullptr);
                put(row, at + static_cast<int>(k), &cell);
            }
            continue;
        }
        // One cchar_t holds a character with its combining marks, at most CCHARW_MAX in all; marks
        // beyond that are dropped. The extra element keeps the terminating zero that setcchar()
        // needs.
        wchar_t joined[CCHARW_MAX + 1] = {};
        size_t count = 0;
        joined[count++] = static_cast<wchar_t>(symbols.front());
        // Only looks ahead: i does not move, and the outer loop then skips these marks because
        // their width is 0.
        for (size_t k = i + 1; k < all.size() && all[k].width == 0 && count < CCHARW_MAX; k++)
            joined[count++] = static_cast<wchar_t>(all[k].code);
        cchar_t cell;
        setcchar(&cell, joined, attrs, 0, nullptr);
        put(row, at, &cell);
    }
    return used;
}

void Painter::blank(int row, int col, int cells, unsigned attributes)
{
    // A negative count would turn into a huge size_t, so nothing is drawn for it. The attributes
    // show on blanks too, which is how underlined fields and reversed rows get their full width.
    if (cells > 0)
        text(row, col, std::string(static_cast<size_t>(cells), ' '), attributes);
}

void Painter::frame(const Box& box, unsigned attributes)
{
    // Below two rows or columns the corners would fall on each other; a box of exactly 2 by 2 is
    // corners alone.
    if (box.rows < 2 || box.cols < 2)
        return;
    attr_t attrs = curses_attributes(attributes);
    auto symbol = [&](const cchar_t* base, int row, int col) {
        if (!visible(row, col))
            return;
        // The WACS_ symbols are shared by all who draw, so the attributes go onto a copy.
        cchar_t cell = *base;
        cell.attr |= attrs;
        put(row, col, &cell);
    };
    for (int col = box.left + 1; col < box.right(); col++) {
        symbol(WACS_HLINE, box.top, col);
        symbol(WACS_HLINE, box.bottom(), col);
    }
    for (int row = box.top + 1; row < box.bottom(); row++) {
        symbol(WACS_VLINE, row, box.left);
        symbol(WACS_VLINE, row, box.right());
    }
    symbol(WACS_ULCORNER, box.top, box.left);
    symbol(WACS_URCORNER, box.top, box.right());
    symbol(WACS_LLCORNER, box.bottom(), box.left);
    symbol(WACS_LRCORNER, box.bottom(), box.right());
}

// Replaces the frame's side cells with tees, so it must come after frame(), and the clip box must
// include the border columns: with the left one clipped, nothing is drawn.
void Painter::rule(const Box& box, int row)
{
    if (!visible(row, box.left))
        return;
    put(row, box.left, WACS_LTEE);
    for (int col = box.left + 1; col < box.right(); col++) {
        if (visible(row, col))
            put(row, col, WACS_HLINE);
    }
    if (visible(row, box.right()))
        put(row, box.right(), WACS_RTEE);
}

// Only remembers the place, as writing text moves curses' own cursor. The last call before
// finish() wins.
void Painter::place_cursor(int row, int col)
{
    fCursorRow = row;
    fCursorCol = col;
}

void Painter::finish()
{
    // The move comes before refresh(), which leaves the terminal's cursor where curses' cursor is.
    // Without a place on the screen the cursor is hidden and parked in the last cell, out of the
    // way on terminals that cannot hide it.
    if (fCursorRow >= 0 && fCursorRow < rows() && fCursorCol >= 0 && fCursorCol < cols()) {
        move(fCursorRow, fCursorCol);
        curs_set(1);
    } else {
        curs_set(0);
        move(rows() - 1, cols() - 1);
    }
    refresh();
}

// The window is not const because drawing a text field may scroll it.
void draw_window(Painter& painter, ShownWindow& window, const WindowCells& cells, bool active)
{
    const Box& box = cells.box;
    painter.unclip();
    for (int row = box.top; row <= box.bottom(); row++)
        painter.blank(row, box.left, box.cols);
    painter.frame(box, active ? kBold : kPlain);
    const WindowPicture& picture = *window.picture;
    // Blanks at the end of a title (the save-as dialog's has seven) show nothing on a border,
    // but a border too narrow for them would cut the title there and mark it as cut.
    std::string title = picture.title.substr(0, picture.title.find_last_not_of(' ') + 1);
    // Six cells go to the corners, a piece of border on each side and the two blanks around the
    // title: a box 20 wide leaves the title 14. A title of blanks only is empty by now, as npos +
    // 1 wraps to 0.
    if (box.cols > 6) {
        std::string shown = " " + cells::fit(title, box.cols - 6, painter.unicode()) + " ";
        painter.text(box.top, box.left + 2, shown, active ? kBold : kPlain);
    }
    if (active) {
        const char* hint = " ^C close ";
        int width = cells::width(hint);
        // Shown only where the window has room to spare: the hint is 10 cells, so with a title of
        // 8 the box must be at least 26 wide.
        if (box.cols - 4 >= width + cells::width(title) + 4)
            painter.text(box.bottom(), box.right() - width - 1, hint, kDim);
    }
    // Keeps views off the frame just drawn.
    painter.clip({box.top + 1, box.left + 1, box.rows - 2, box.cols - 2});

    // While a list is open no field places the cursor, which leaves it to the list's filter line.
    bool listOpen = window.open_field != 0;
    for (const ViewPicture* each : views_of(picture)) {
        const ViewPicture& view = *each;
        auto placed = cells.views.find(view.serial);
        if (placed == cells.views.end())
            continue;
        const CellRect& cell = placed->second;
        bool focused = active && view.serial == window.focus;
        unsigned dim = view.enabled ? kPlain : kDim;
        switch (view.kind) {
        case ViewKind::Border:
            if (cell.rows >= 2 && cell.cols >= 2)
                painter.frame({cell.top, cell.left, cell.rows, cell.cols}, dim);
            break;
        case ViewKind::StringView: {
            std::string text = cells::fit(view.text, cell.cols, painter.unicode());
            int spare = cell.cols - cells::width(text);
            // The spare cells go left of the text: with 5 spare, right alignment moves it by 5 and
            // centring by 2.
            int offset = view.align == B_ALIGN_RIGHT    ? spare
                         : view.align == B_ALIGN_CENTER ? spare / 2
                                                        : 0;
            painter.text(cell.line(), cell.left + offset, text, dim);
            break;
        }
        case ViewKind::Button: {
            // The brackets take two cells. The angle marks of a default button belong to the
            // label, so they are fitted along with it.
            int inner = std::max(0, cell.cols - 2);
            std::string label = view.is_default ? "<" + view.label + ">" : view.label;
            label = cells::fit(label, inner, painter.unicode());
            // An odd spare cell goes to the right: a 6-cell label in a button of 13 leaves 5, 2
            // before it and 3 after.
            int spare = inner - cells::width(label);
            unsigned attributes = (focused ? kReverse : kPlain) | dim;
            std::string face = "[" + std::string(static_cast<size_t>(spare / 2), ' ') + label +
                               std::string(static_cast<size_t>(spare - spare / 2), ' ') + "]";
            painter.text(cell.line(), cell.left, face,
                         attributes | (view.is_default ? kBold : kPlain));
            break;
        }
        case ViewKind::TextField: {
            int labelCells = draw_label(painter, view, cell, dim);
            int fieldLeft = cell.left + labelCells;
            // What the label and two brackets leave, but at least one cell: 20 cells with a label
            // of 7 give 11.
            int inner = std::max(1, cell.cols - labelCells - 2);
            unsigned brackets = (focused ? kBold : kPlain) | dim;
            // A field with editing state is drawn from that state, so what view() scrolls is kept
            // for the next frame. One without it gets a temporary LineEdit with the picture's
            // text, set after the reference is bound to it.
            auto state = window.fields.find(view.serial);
            LineEdit fallback;
            LineEdit& edit = state != window.fields.end() ? state->second.edit : fallback;
            if (state == window.fields.end())
                fallback.set(view.text);
            LineEdit::View shown = edit.view(inner);
            // Text hidden beyond an edge is marked there, in place of the bracket.
            painter.text(cell.line(), fieldLeft, shown.more_before ? painter.more_left() : "[",
                         brackets);
            // Underlines the field's whole width first; the text then covers only the cells it
            // needs.
            painter.blank(cell.line(), fieldLeft + 1, inner, kUnderline | dim);
            painter.text(cell.line(), fieldLeft + 1, shown.text, kUnderline | dim, inner);
            painter.text(cell.line(), fieldLeft + 1 + inner,
                         shown.more_after ? painter.more_right() : "]", brackets);
            if (focused && !listOpen)
                painter.place_cursor(cell.line(), fieldLeft + 1 + shown.cursor_cell);
            break;
        }
        case ViewKind::MenuField: {
            int labelCells = draw_label(painter, view, cell, dim);
            int fieldLeft = cell.left + labelCells;
            // Two of the inner cells are the blank and the drop-down sign, hence the minimum. With
            // 20 cells and a label of 7, inner is 11 and the text gets 9, padded so that the sign
            // stays at the right end.
            int inner = std::max(2, cell.cols - labelCells - 2);
            std::string text = cells::fit(view.text, inner - 2, painter.unicode());
            std::string face =
                "[" + text +
                std::string(static_cast<size_t>(std::max(0, inner - 2 - cells::width(text))), ' ') +
                " " + painter.drop_down() + "]";
            painter.text(cell.line(), fieldLeft, face, (focused ? kReverse : kPlain) | dim);
            break;
        }
        case ViewKind::Group:
        case ViewKind::Plain:
            break;
        }
    }
    painter.unclip();
}

namespace {

// Goes over the whole list whether filtered or not, and sets anyMarked anew; draw_list() calls it
// for that flag alone.
int widest_label(const std::vector<MenuEntry>& items, bool* anyMarked)
{
    int widest = 0;
    *anyMarked = false;
    for (const MenuEntry& item : items) {
        if (item.separator)
            continue;
        widest = std::max(widest, cells::width(item.label));
        *anyMarked = *anyMarked || item.marked;
    }
    return widest;
}

// A filtered list ends in a rule and the line of what was typed.
constexpr int kFilterRows = 2;
const char kFilterPrompt[] = "> ";
const char kNoMatch[] = "nothing matches";

// A list box for the items, with its selected entry on `row` when it can be. It is as wide as
// the whole list needs, so that filtering does not make it narrower, and while it is filtered
// wide enough to say that nothing matches.
Box list_box(ListState& list, int left, int row, int rows, int cols)
{
    bool anyMarked = false;
    int widest = widest_label(list.items(), &anyMarked);
    int extra = list.filter().empty() ? 0 : kFilterRows;
    // A mark and its blank take 2 cells, the blanks at either side 2 more: a widest label of 10 in
    // a list with marks gives 14, and a box of 16.
    int inner = widest + (anyMarked ? 2 : 0) + 2;
    if (extra > 0)
        inner = std::max({inner, cells::width(kNoMatch) + 2,
                          cells::width(kFilterPrompt) + cells::width(list.filter()) + 2});
    Box box;
    box.cols = std::min(cols, inner + 2);
    // An empty list still gets one row, where draw_list() says that nothing matches.
    int count = std::max(1, static_cast<int>(list.shown().size()));
    // The frame and the filter lines come off the screen's height first: 30 entries on 24 rows
    // show 20 at a time when filtered.
    int visible = std::max(1, std::min(count, rows - 2 - extra));
    box.rows = visible + 2 + extra;
    // Must come before the offset is worked out, since it may change list.top().
    list.scroll_into(visible);
    int offset = 0;
    for (int k = 0; k < static_cast<int>(list.shown().size()); k++) {
        if (list.shown()[static_cast<size_t>(k)] == list.selected())
            offset = k - list.top();
    }
    // The first entry lies one row below the top: for row 10 and an offset of 3 the box starts at
    // 6 and the selected entry falls on 10. The clamp moves the box back onto the screen, and the
    // inner max keeps its upper bound from going below 0, which std::clamp does not allow.
    box.top = std::clamp(row - 1 - offset, 0, std::max(0, rows - box.rows));
    box.left = std::clamp(left, 0, std::max(0, cols - box.cols));
    return box;
}

// The line of what was typed into a list: the prompt, the letters, and how many entries of
// all hold them.
void draw_filter(Painter& painter, const ListState& list, const Box& box, int row)
{
    int inner = box.cols - 2;
    painter.blank(row, box.left + 1, inner);
    int used = painter.text(row, box.left + 2, kFilterPrompt, kDim);
    // The 2 are the blank before the prompt and a cell after the letters for the cursor.
    int room = std::max(0, inner - 2 - used);
    // The end of a long filter is what was typed last: as much of it as fits, found from there.
    std::string_view typed = list.filter();
    size_t from = typed.size();
    // Steps back by whole glyphs, so the cut never falls inside a character: with room for 4,
    // "abcdef" shows as "cdef".
    for (int shown = 0; from > 0;) {
        size_t before = cells::glyph_before(typed, from);
        shown += cells::glyph_at(typed, before).width;
        if (shown > room)
            break;
        from = before;
    }
    int written = painter.text(row, box.left + 2 + used, typed.substr(from), kBold);
    painter.place_cursor(row, box.left + 2 + used + written);
    // Separators are left out to match shown(), which has none while a filter is set: 3 hits among
    // 12 entries read 3/12.
    int entries = 0;
    for (const MenuEntry& item : list.items())
        entries += item.separator ? 0 : 1;
    std::string count = std::to_string(list.shown().size()) + "/" + std::to_string(entries);
    int countCol = box.right() - 1 - cells::width(count);
    // The count gives way to the letters: it is drawn only if a blank is left between it and the
    // cursor's cell.
    if (countCol > box.left + 2 + used + written + 1)
        painter.text(row, countCol, count, kDim);
}

} // namespace

Box field_list_box(const ShownWindow& window, const WindowCells& cells, int rows, int cols)
{
    const ViewPicture* field = window.view(window.open_field);
    // list_box() scrolls the list to fit, so this call changes the window's list state although
    // the window comes in as const.
    ListState& list = const_cast<ShownWindow&>(window).list.value();
    auto placed = field != nullptr ? cells.views.find(field->serial) : cells.views.end();
    // If the field is gone or has no place in the layout, the list opens from the window's top
    // left corner.
    if (placed == cells.views.end())
        return list_box(list, cells.box.left, cells.box.top, rows, cols);
    const CellRect& cell = placed->second;
    return list_box(list, cell.left + label_cells(*field), cell.line(), rows, cols);
}

// The box must come from list_box() for the same filter state, because the number of entry rows is
// worked back from its height.
void draw_list(Painter& painter, ListState& list, const Box& box)
{
    painter.unclip();
    for (int row = box.top; row <= box.bottom(); row++)
        painter.blank(row, box.left, box.cols);
    painter.frame(box, kBold);
    bool filtered = !list.filter().empty();
    int visible = box.rows - 2 - (filtered ? kFilterRows : 0);
    list.scroll_into(visible);
    bool anyMarked = false;
    widest_label(list.items(), &anyMarked);
    int inner = box.cols - 2;
    // Covers the entry rows only, so that no entry reaches the frame or the filter line.
    Box rowsBox{box.top + 1, box.left + 1, visible, inner};
    painter.clip(rowsBox);
    const std::vector<MenuEntry>& items = list.items();
    const std::vector<int>& shown = list.shown();
    if (shown.empty())
        painter.text(box.top + 1, box.left + 2, cells::fit(kNoMatch, inner - 2, painter.unicode()),
                     kDim);
    for (int k = 0; k < visible; k++) {
        int at = list.top() + k;
        if (at >= static_cast<int>(shown.size()))
            break;
        int index = shown[static_cast<size_t>(at)];
        int row = box.top + 1 + k;
        const MenuEntry& item = items[static_cast<size_t>(index)];
        if (item.separator) {
            // The rule's tees go on the border columns, outside the clip box.
            painter.unclip();
            painter.rule(box, row);
            painter.clip(rowsBox);
            continue;
        }
        // Both numbers index items(), not the rows shown, so the comparison holds while a filter
        // hides entries.
        unsigned attributes = index == list.selected() ? kReverse : kPlain;
        if (!item.enabled)
            attributes |= kDim;
        // One marked entry is enough for every entry to get the mark's column, which keeps the
        // labels in line.
        std::string mark = anyMarked ? std::string(item.marked ? painter.check() : " ") + " " : "";
        std::string label =
            cells::fit(item.label, inner - 2 - cells::width(mark), painter.unicode());
        std::string line = " " + mark + label;
        // Blanks carrying the attributes make the reversed bar as wide as the box, not just as the
        // label.
        painter.blank(row, box.left + 1, inner, attributes);
        painter.text(row, box.left + 1, line, attributes);
    }
    painter.unclip();
    int below = box.bottom();
    if (filtered) {
        // With 5 entry rows in a box at row 0, the entries fill rows 1 to 5, the rule is on 6, the
        // filter on 7 and the border on 8. The sign for more entries then goes on the rule, right
        // below the entries.
        below = box.top + 1 + visible;
        painter.rule(box, below);
        draw_filter(painter, list, box, below + 1);
    }
    if (list.top() > 0)
        painter.text(box.top, box.right() - 2, painter.more_above(), kBold);
    if (list.top() + visible < static_cast<int>(shown.size()))
        painter.text(below, box.right() - 2, painter.more_below(), kBold);
}

namespace {

// Each button adds "[ " and " ]", 4 cells, with 2 between neighbours: "OK" and "Cancel" take 6 +
// 10 + 2 = 18. The max keeps an empty row at 0 instead of -2.
int buttons_width(const std::vector<std::string>& buttons)
{
    int width = 0;
    for (const std::string& button : buttons)
        width += cells::width(button) + 4;
    return width + 2 * std::max(0, static_cast<int>(buttons.size()) - 1);
}

} // namespace

AlertLayout alert_layout(const AlertRequest& alert, AlertState& state, int rows, int cols)
{
    AlertLayout layout;
    int buttons = buttons_width(alert.buttons);
    // The text wraps at 10 to 60 cells: a screen of 80 gives 60, one of 40 gives 34. A wider row
    // of buttons then raises that, up to cols - 6.
    int room = std::max(10, std::min(60, cols - 6));
    room = std::max(room, std::min(buttons, cols - 6));
    // Wrapping is done again only when the width changes, so a state must stay with one alert:
    // another text at the same width would not be noticed.
    if (state.wrapped_to != room) {
        state.lines = cells::wrap(alert.text, room);
        state.wrapped_to = room;
        state.widest = 1;
        for (const std::string& line : state.lines)
            state.widest = std::max(state.widest, cells::width(line));
    }
    // The 4 cells kept back are the frame and a blank on each side.
    int inner = std::min(std::max(state.widest, buttons), std::max(1, cols - 4));
    layout.box.cols = inner + 4;
    int lineCount = static_cast<int>(state.lines.size());
    // Four rows go to the borders, the row below the text and the buttons: 30 lines on a screen of
    // 24 rows show 20 at a time, and the rest is scrolled to.
    layout.text_rows = std::max(1, std::min(lineCount, rows - 4));
    layout.box.rows = layout.text_rows + 4;
    layout.box.top = std::max(0, (rows - layout.box.rows) / 2);
    layout.box.left = std::max(0, (cols - layout.box.cols) / 2);
    return layout;
}

bool alert_fits(const AlertRequest& alert, int rows, int cols)
{
    // Follows from alert_layout(): one line of text and 4 other rows make 5, the narrowest
    // wrapping of 10 and 4 cells of margin make 14, and the buttons need the same margin.
    return rows >= 5 && cols >= std::max(14, buttons_width(alert.buttons) + 4);
}

void draw_alert(Painter& painter, const AlertRequest& request, AlertState& alert)
{
    // Must run before alert.lines is read, as it wraps the text into it.
    AlertLayout layout = alert_layout(request, alert, painter.rows(), painter.cols());
    const Box& box = layout.box;
    painter.unclip();
    for (int row = box.top; row <= box.bottom(); row++)
        painter.blank(row, box.left, box.cols);
    painter.frame(box, kBold);
    if (!request.title.empty() && box.cols > 6)
        painter.text(box.top, box.left + 2,
                     " " + cells::fit(request.title, box.cols - 6, painter.unicode()) + " ", kBold);
    int lineCount = static_cast<int>(alert.lines.size());
    // A resize changes both the number of lines and the rows for them, so an earlier scroll
    // position may lie past the end by now.
    alert.first_line = std::clamp(alert.first_line, 0, std::max(0, lineCount - layout.text_rows));
    painter.clip({box.top + 1, box.left + 2, layout.text_rows, box.cols - 4});
    for (int k = 0; k < layout.text_rows && alert.first_line + k < lineCount; k++)
        painter.text(box.top + 1 + k, box.left + 2,
                     alert.lines[static_cast<size_t>(alert.first_line + k)]);
    painter.unclip();
    if (alert.first_line > 0)
        painter.text(box.top, box.right() - 2, painter.more_above(), kBold);
    if (alert.first_line + layout.text_rows < lineCount)
        painter.text(box.top + 1 + layout.text_rows, box.right() - 2, painter.more_below(), kBold);
    // The buttons, right-aligned on the last row.
    int col = box.right() - 1 - buttons_width(request.buttons);
    int row = box.bottom() - 1;
    for (size_t i = 0; i < request.buttons.size(); i++) {
        std::string face = "[ " + request.buttons[i] + " ]";
        // text() answers the face's width, which moves col to the button's end.
        col += painter.text(row, col, face, static_cast<int>(i) == alert.focus ? kReverse : kPlain);
        col += 2;
    }
}

Box menu_box(const MenuRequest& menu, ListState& list, int rows, int cols)
{
    // The point is in the kits' pixels. The selected entry goes on that point's row when the
    // screen allows it, as with a field's list.
    return list_box(list, cells::column(menu.where.x), cells::row(menu.where.y), rows, cols);
}

} // namespace kit::terminal
