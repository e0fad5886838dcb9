#include "Editing.h"

#include <algorithm>
#include <cwctype>

#include "CellText.h"

namespace kit::terminal {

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

// The characters before text[end].
size_t characters(std::string_view text, size_t end)
{
    size_t count = 0;
    for (size_t at = 0; at < end; at += cells::glyph_at(text, at).bytes.size())
        count++;
    return count;
}

// From `at` back over the characters before it, no further than `floor`, for as long as they
// fit into width cells beside the `used` ones and the cursor's: where the view can start.
size_t back_while_fits(std::string_view text, size_t at, size_t floor, int used, int width)
{
    while (at > floor) {
        size_t before = cells::glyph_before(text, at);
        int w = cells::glyph_at(text, before).width;
        if (used + w + 1 > width)
            break;
        used += w;
        at = before;
    }
    return at;
}

} // namespace

size_t LineEdit::cursor() const { return characters(fText, fCursor); }

size_t LineEdit::length() const { return characters(fText, fText.size()); }

void LineEdit::replace(size_t from, size_t to, std::string_view with)
{
    const std::string& old = fText.str();
    std::string text;
    text.reserve(old.size() - (to - from) + with.size());
    text.append(old, 0, from).append(with).append(old, to, std::string::npos);
    fText = SharedText(std::move(text));
    fCursor = from + with.size();
    // Bytes that were no UTF-8 on either side of what went may now form a character: the
    // cursor and the view stay at the start of one.
    std::string_view now = fText;
    while (!cells::glyph_boundary(now, fCursor))
        fCursor--;
    fFirst = std::min(fFirst, fCursor);
    while (!cells::glyph_boundary(now, fFirst))
        fFirst--;
}

void LineEdit::insert(const std::string& utf8) { replace(fCursor, fCursor, utf8); }

bool LineEdit::backspace()
{
    if (fCursor == 0)
        return false;
    replace(cells::glyph_before(fText, fCursor), fCursor, "");
    return true;
}

bool LineEdit::erase()
{
    if (fCursor >= fText.size())
        return false;
    replace(fCursor, fCursor + cells::glyph_at(fText, fCursor).bytes.size(), "");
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
        fCursor = cells::glyph_before(fText, fCursor);
}

void LineEdit::right()
{
    if (fCursor < fText.size())
        fCursor += cells::glyph_at(fText, fCursor).bytes.size();
}

int LineEdit::cells_between(size_t from, size_t to, int limit) const
{
    std::string_view text = fText;
    int cells = 0;
    for (size_t at = from; at < to && cells <= limit;) {
        cells::Glyph glyph = cells::glyph_at(text, at);
        cells += glyph.width;
        at += glyph.bytes.size();
    }
    return cells;
}

LineEdit::View LineEdit::view(int width)
{
    View out;
    if (width < 1)
        return out;
    std::string_view text = fText;
    // The cursor stays in sight, with a cell for itself at the end of the field: the view
    // starts no earlier than the characters before the cursor that fit.
    fFirst = back_while_fits(text, fCursor, std::min(fFirst, fCursor), 0, width);
    // Scrolled further than needed (after deleting): show as much as fits.
    fFirst = back_while_fits(text, fFirst, 0, cells_between(fFirst, text.size(), width), width);
    int used = 0;
    for (size_t at = fFirst; at < text.size();) {
        cells::Glyph glyph = cells::glyph_at(text, at);
        if (used + glyph.width > width)
            break;
        if (at == fCursor)
            out.cursor_cell = used;
        out.text += glyph.bytes;
        used += glyph.width;
        at += glyph.bytes.size();
    }
    if (fCursor >= text.size())
        out.cursor_cell = std::min(cells_between(fFirst, fCursor, width), width - 1);
    return out;
}

ListState::ListState(std::vector<MenuEntry> items) : fItems(std::move(items))
{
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

void ListState::select(int index)
{
    int count = static_cast<int>(fItems.size());
    for (int i = std::max(index, 0); i < count; i++) {
        if (selectable(i)) {
            fSelected = i;
            return;
        }
    }
    for (int i = std::min(index, count - 1); i >= 0; i--) {
        if (selectable(i)) {
            fSelected = i;
            return;
        }
    }
    fSelected = -1;
}

void ListState::move(int step)
{
    fTyped.clear();
    for (int i = fSelected + step; i >= 0 && i < static_cast<int>(fItems.size()); i += step) {
        if (selectable(i)) {
            fSelected = i;
            return;
        }
    }
}

void ListState::up() { move(-1); }

void ListState::down() { move(1); }

void ListState::first()
{
    fTyped.clear();
    select(0);
}

void ListState::last()
{
    fTyped.clear();
    select(static_cast<int>(fItems.size()) - 1);
}

void ListState::page_up(int rows)
{
    fTyped.clear();
    int target = std::max(0, fSelected - std::max(1, rows - 1));
    for (int i = target; i < fSelected; i++) {
        if (selectable(i)) {
            fSelected = i;
            return;
        }
    }
}

void ListState::page_down(int rows)
{
    fTyped.clear();
    int count = static_cast<int>(fItems.size());
    int target = std::min(count - 1, fSelected + std::max(1, rows - 1));
    for (int i = target; i > fSelected; i--) {
        if (selectable(i)) {
            fSelected = i;
            return;
        }
    }
}

namespace {

char32_t folded(char32_t code)
{
    return static_cast<char32_t>(towlower(static_cast<wint_t>(code)));
}

bool starts_with(const std::string& label, const std::u32string& prefix)
{
    std::vector<cells::Glyph> all = cells::glyphs(label);
    if (all.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); i++) {
        if (folded(all[i].code) != folded(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

void ListState::type(char32_t letter)
{
    int count = static_cast<int>(fItems.size());
    if (count == 0)
        return;
    auto find_from = [&](int start, const std::u32string& prefix) {
        for (int k = 0; k < count; k++) {
            int i = (start + k) % count;
            if (selectable(i) && starts_with(fItems[static_cast<size_t>(i)].label, prefix))
                return i;
        }
        return -1;
    };
    std::u32string longer = fTyped + letter;
    int found = find_from(std::max(fSelected, 0), longer);
    if (found >= 0) {
        fTyped = longer;
        fSelected = found;
        return;
    }
    // Start again from this letter; the same letter again moves on to the next such entry.
    std::u32string alone(1, letter);
    found = find_from(fSelected + 1, alone);
    if (found < 0)
        found = find_from(0, alone);
    fTyped = found >= 0 ? alone : std::u32string();
    if (found >= 0)
        fSelected = found;
}

void ListState::scroll_into(int rows)
{
    int count = static_cast<int>(fItems.size());
    if (rows < 1)
        rows = 1;
    if (count <= rows) {
        fTop = 0;
        return;
    }
    if (fSelected >= 0) {
        if (fSelected < fTop)
            fTop = fSelected;
        if (fSelected >= fTop + rows)
            fTop = fSelected - rows + 1;
    }
    fTop = std::clamp(fTop, 0, count - rows);
}

} // namespace kit::terminal
