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

namespace {

std::vector<std::string> units_of(const std::string& text)
{
    std::vector<std::string> units;
    for (const cells::Glyph& glyph : cells::glyphs(text))
        units.emplace_back(glyph.bytes);
    return units;
}

int width_of(const std::string& unit)
{
    std::vector<cells::Glyph> one = cells::glyphs(unit);
    return one.empty() ? 0 : one.front().width;
}

} // namespace

void LineEdit::set(const std::string& text)
{
    fUnits = units_of(text);
    fCursor = fUnits.size();
    fFirst = 0;
}

std::string LineEdit::text() const
{
    std::string out;
    for (const std::string& unit : fUnits)
        out += unit;
    return out;
}

void LineEdit::insert(const std::string& utf8)
{
    std::vector<std::string> added = units_of(utf8);
    fUnits.insert(fUnits.begin() + static_cast<std::ptrdiff_t>(fCursor), added.begin(),
                  added.end());
    fCursor += added.size();
}

bool LineEdit::backspace()
{
    if (fCursor == 0)
        return false;
    fUnits.erase(fUnits.begin() + static_cast<std::ptrdiff_t>(--fCursor));
    return true;
}

bool LineEdit::erase()
{
    if (fCursor >= fUnits.size())
        return false;
    fUnits.erase(fUnits.begin() + static_cast<std::ptrdiff_t>(fCursor));
    return true;
}

bool LineEdit::erase_to_start()
{
    if (fCursor == 0)
        return false;
    fUnits.erase(fUnits.begin(), fUnits.begin() + static_cast<std::ptrdiff_t>(fCursor));
    fCursor = 0;
    return true;
}

bool LineEdit::erase_to_end()
{
    if (fCursor >= fUnits.size())
        return false;
    fUnits.resize(fCursor);
    return true;
}

void LineEdit::left()
{
    if (fCursor > 0)
        fCursor--;
}

void LineEdit::right()
{
    if (fCursor < fUnits.size())
        fCursor++;
}

LineEdit::View LineEdit::view(int width)
{
    View out;
    if (width < 1)
        return out;
    // The cursor stays in sight, with a cell for itself at the end of the field.
    fFirst = std::min(fFirst, fCursor);
    auto span = [&](size_t from, size_t to) {
        int cells = 0;
        for (size_t i = from; i < to; i++)
            cells += width_of(fUnits[i]);
        return cells;
    };
    while (fFirst < fCursor && span(fFirst, fCursor) + 1 > width)
        fFirst++;
    // Scrolled further than needed (after deleting): show as much as fits.
    while (fFirst > 0 && span(fFirst - 1, fUnits.size()) + 1 <= width)
        fFirst--;
    int used = 0;
    for (size_t i = fFirst; i < fUnits.size(); i++) {
        int w = width_of(fUnits[i]);
        if (used + w > width)
            break;
        if (i == fCursor)
            out.cursor_cell = used;
        out.text += fUnits[i];
        used += w;
    }
    if (fCursor >= fUnits.size() || fCursor < fFirst)
        out.cursor_cell = std::min(span(fFirst, fCursor), width - 1);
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
    for (int i = static_cast<int>(fItems.size()) - 1; i >= 0; i--) {
        if (selectable(i)) {
            fSelected = i;
            return;
        }
    }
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
