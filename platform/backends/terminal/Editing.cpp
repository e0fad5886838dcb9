#include "Editing.h"

#include <algorithm>
#include <cwctype>

#include "CellText.h"

namespace kit::terminal {

// The first byte carries the length and the highest bits, the others six bits each. U+00E9 becomes
// C3 A9: 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29.
std::string utf8_of(char32_t code)
{
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

void LineEdit::set(const SharedText& text)
{
    fText = text;
    fCursor = 0;
    fFirst = 0;
}

namespace {

// The bytes of a text around a place: enough to decode the characters that touch it (one is
// at most four bytes), without making the whole text, which may be in pieces.
struct Near {
    std::string bytes;
    size_t base = 0; // where bytes begin in the text
};

constexpr size_t kLongestCharacter = 4;

Near near(const SharedText& text, size_t at)
{
    size_t from = at > kLongestCharacter ? at - kLongestCharacter : 0;
    return {text.substr(from, at - from + kLongestCharacter), from};
}

// The character at text[at] (at < size): its length in bytes and its width in cells.
struct Character {
    size_t bytes = 1;
    int width = 1;
};

Character character_at(const SharedText& text, size_t at)
{
    Near around = near(text, at);
    cells::Glyph glyph = cells::glyph_at(around.bytes, at - around.base);
    return {glyph.bytes.size(), glyph.width};
}

size_t character_before(const SharedText& text, size_t at)
{
    Near around = near(text, at);
    return around.base + cells::glyph_before(around.bytes, at - around.base);
}

bool character_boundary(const SharedText& text, size_t at)
{
    Near around = near(text, at);
    return cells::glyph_boundary(around.bytes, at - around.base);
}

// The characters before text[end], counted.
size_t characters(std::string_view text, size_t end)
{
    size_t count = 0;
    for (size_t at = 0; at < end; at += cells::glyph_at(text, at).bytes.size())
        count++;
    return count;
}

} // namespace

// Answers in characters, where fCursor counts bytes: after "éa" the cursor is 2, though the offset
// is 3. The text is walked from its start for this.
size_t LineEdit::cursor() const { return characters(fText, fCursor); }

size_t LineEdit::length() const { return characters(fText, fText.size()); }

size_t LineEdit::back_while_fits(size_t at, size_t floor, int used, int width) const
{
    while (at > floor) {
        size_t before = character_before(fText, at);
        int w = character_at(fText, before).width;
        if (used + w + 1 > width)
            break;
        used += w;
        at = before;
    }
    return at;
}

void LineEdit::replace(size_t from, size_t to, std::string_view with)
{
    fText = fText.replaced(from, to, with);
    fCursor = from + with.size();
    // Bytes that were no UTF-8 on either side of what went may now form a character: the
    // cursor and the view stay at the start of one.
    while (!character_boundary(fText, fCursor))
        fCursor--;
    fFirst = std::min(fFirst, fCursor);
    while (!character_boundary(fText, fFirst))
        fFirst--;
}

void LineEdit::insert(std::string_view utf8) { replace(fCursor, fCursor, utf8); }

bool LineEdit::backspace()
{
    if (fCursor == 0)
        return false;
    replace(character_before(fText, fCursor), fCursor, "");
    return true;
}

bool LineEdit::erase()
{
    if (fCursor >= fText.size())
        return false;
    replace(fCursor, fCursor + character_at(fText, fCursor).bytes, "");
    return true;
}

bool LineEdit::erase_to_start()
{
    if (fCursor == 0)
        return false;
    replace(0, fCursor, "");
    return true;
}

bool LineEdit::erase_to_end()
{
    if (fCursor >= fText.size())
        return false;
    replace(fCursor, fText.size(), "");
    return true;
}

void LineEdit::left()
{
    if (fCursor > 0)
        fCursor = character_before(fText, fCursor);
}

void LineEdit::right()
{
    if (fCursor < fText.size())
        fCursor += character_at(fText, fCursor).bytes;
}

int LineEdit::cells_between(size_t from, size_t to, int limit) const
{
    int cells = 0;
    for (size_t at = from; at < to && cells <= limit;) {
        Character next = character_at(fText, at);
        cells += next.width;
        at += next.bytes;
    }
    return cells;
}

LineEdit::View LineEdit::view(int width)
{
    View out;
    if (width < 1)
        return out;
    size_t size = fText.size();
    // The cursor stays in sight, with a cell for itself at the end of the field: the view
    // starts no earlier than the characters before the cursor that fit.
    fFirst = back_while_fits(fCursor, std::min(fFirst, fCursor), 0, width);
    // Scrolled further than needed (after deleting): show as much as fits.
    fFirst = back_while_fits(fFirst, 0, cells_between(fFirst, size, width), width);
    int used = 0;
    size_t at = fFirst;
    while (at < size) {
        Character next = character_at(fText, at);
        if (used + next.width > width)
            break;
        if (at == fCursor)
            out.cursor_cell = used;
        out.text += fText.substr(at, next.bytes);
        used += next.width;
        at += next.bytes;
    }
    if (fCursor >= size)
        out.cursor_cell = std::min(cells_between(fFirst, fCursor, width), width - 1);
    out.more_before = fFirst > 0;
    out.more_after = at < size;
    return out;
}

ListState::ListState(std::vector<MenuEntry> items) : fItems(std::move(items))
{
    refilter();
    int marked = -1;
    for (size_t i = 0; i < fItems.size(); i++) {
        if (fItems[i].marked && selectable(static_cast<int>(i))) {
            marked = static_cast<int>(i);
            break;
        }
    }
    select(marked >= 0 ? marked : 0);
}

bool ListState::selectable(int index) const
{
    if (index < 0 || index >= static_cast<int>(fItems.size()))
        return false;
    const MenuEntry& item = fItems[static_cast<size_t>(index)];
    return !item.separator && item.enabled;
}

int ListState::selected() const { return row_of(fSelected) >= 0 ? fSelected : -1; }

int ListState::row_of(int index) const
{
    auto found = std::lower_bound(fShown.begin(), fShown.end(), index);
    return found != fShown.end() && *found == index ? static_cast<int>(found - fShown.begin()) : -1;
}

void ListState::select(int index)
{
    int count = static_cast<int>(fShown.size());
    auto at = std::lower_bound(fShown.begin(), fShown.end(), index);
    int row = static_cast<int>(at - fShown.begin());
    for (int i = row; i < count; i++) {
        if (selectable(fShown[static_cast<size_t>(i)])) {
            fSelected = fShown[static_cast<size_t>(i)];
            return;
        }
    }
    for (int i = std::min(row, count) - 1; i >= 0; i--) {
        if (selectable(fShown[static_cast<size_t>(i)])) {
            fSelected = fShown[static_cast<size_t>(i)];
            return;
        }
    }
    fSelected = -1;
}

// From the row `from` on in steps, the first selectable entry shown; the selection stays when
// there is none.
void ListState::move_rows(int from, int step)
{
    for (int row = from; row >= 0 && row < static_cast<int>(fShown.size()); row += step) {
        if (selectable(fShown[static_cast<size_t>(row)])) {
            fSelected = fShown[static_cast<size_t>(row)];
            return;
        }
    }
}

void ListState::up()
{
    int row = row_of(fSelected);
    move_rows(row < 0 ? static_cast<int>(fShown.size()) - 1 : row - 1, -1);
}

void ListState::down() { move_rows(row_of(fSelected) + 1, 1); }

void ListState::first() { move_rows(0, 1); }

void ListState::last() { move_rows(static_cast<int>(fShown.size()) - 1, -1); }

void ListState::page_up(int rows)
{
    int row = row_of(fSelected);
    if (row < 0)
        return first();
    int target = std::max(0, row - std::max(1, rows - 1));
    for (int i = target; i < row; i++) {
        if (selectable(fShown[static_cast<size_t>(i)])) {
            fSelected = fShown[static_cast<size_t>(i)];
            return;
        }
    }
}

void ListState::page_down(int rows)
{
    int row = row_of(fSelected);
    if (row < 0)
        return first();
    int count = static_cast<int>(fShown.size());
    int target = std::min(count - 1, row + std::max(1, rows - 1));
    for (int i = target; i > row; i--) {
        if (selectable(fShown[static_cast<size_t>(i)])) {
            fSelected = fShown[static_cast<size_t>(i)];
            return;
        }
    }
}

namespace {

std::u32string folded(std::string_view text)
{
    std::u32string out;
    for (const cells::Glyph& glyph : cells::glyphs(text))
        out += static_cast<char32_t>(towlower(static_cast<wint_t>(glyph.code)));
    return out;
}

} // namespace

void ListState::refilter()
{
    fShown.clear();
    std::u32string wanted = folded(fFilter);
    int best = -1;
    for (size_t i = 0; i < fItems.size(); i++) {
        const MenuEntry& item = fItems[i];
        if (wanted.empty()) {
            fShown.push_back(static_cast<int>(i));
            continue;
        }
        if (item.separator)
            continue;
        std::u32string label = folded(item.label);
        size_t at = label.find(wanted);
        if (at == std::u32string::npos)
            continue;
        fShown.push_back(static_cast<int>(i));
        if (best < 0 && at == 0 && selectable(static_cast<int>(i)))
            best = static_cast<int>(i);
    }
    fTop = 0;
    if (wanted.empty())
        return;
    // An entry that starts with the letters, else the first that holds them; with none shown,
    // the selection waits (hidden) for the filter to go.
    if (best >= 0)
        fSelected = best;
    else if (!fShown.empty())
        first();
}

void ListState::type(char32_t letter)
{
    bool nothingMatched = !fFilter.empty() && fShown.empty();
    fFilter += utf8_of(letter);
    // What holds no entry with more letters behind it holds none either: letters typed (or
    // pasted) past that cost nothing.
    if (!nothingMatched)
        refilter();
}

bool ListState::erase_letter()
{
    if (fFilter.empty())
        return false;
    fFilter.erase(cells::glyph_before(fFilter, fFilter.size()));
    refilter();
    return true;
}

bool ListState::clear_filter()
{
    if (fFilter.empty())
        return false;
    fFilter.clear();
    refilter();
    return true;
}

void ListState::scroll_into(int rows)
{
    int count = static_cast<int>(fShown.size());
    if (rows < 1)
        rows = 1;
    if (count <= rows) {
        fTop = 0;
        return;
    }
    int row = row_of(fSelected);
    if (row >= 0) {
        if (row < fTop)
            fTop = row;
        if (row >= fTop + rows)
            fTop = row - rows + 1;
    }
    fTop = std::clamp(fTop, 0, count - rows);
}

} // namespace kit::terminal
