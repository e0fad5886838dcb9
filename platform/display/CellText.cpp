#include "CellText.h"

#include <clocale>
#include <cmath>
#include <cwchar>
#include <locale.h>

namespace kit::cells {

namespace {

// The width of a character as glibc's Unicode tables give it, whatever locale the calling
// thread has: the texts of the kits are UTF-8 everywhere.
int unicode_width(char32_t code)
{
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (code < 0x7F)
        return 1;
    if (utf8 == static_cast<locale_t>(0))
        return 1;
    locale_t before = uselocale(utf8);
    int width = wcwidth(static_cast<wchar_t>(code));
    uselocale(before);
    return width;
}

// Decodes one character at text[at]; answers its length in bytes, 1 for a byte that starts no
// valid sequence (an overlong form, a surrogate, beyond U+10FFFF, or cut short).
size_t decode(std::string_view text, size_t at, char32_t* code)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(at);
    if (first < 0x80) {
        *code = first;
        return 1;
    }
    size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    if (length == 0 || first > 0xF4 || at + length > text.size()) {
        *code = 0xFFFD;
        return 1;
    }
    char32_t value = first & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            *code = 0xFFFD;
            return 1;
        }
        value = (value << 6) | (next & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        *code = 0xFFFD;
        return 1;
    }
    *code = value;
    return length;
}

class CellMetrics : public Metrics {
public:
    CellMetrics()
    {
        char_width = kCellWidth;
        line_height = kCellHeight;
        button_padding = 4 * kCellWidth; // "[ " and " ]"
        button_height = kCellHeight;
        field_height = kCellHeight;
        field_min_text = 20 * kCellWidth;
        spacing = kCellHeight; // a row, or two columns
        label_gap = kCellWidth;
        border = kCellHeight;
    }
    float text_width(const std::string& text) const override
    {
        return static_cast<float>(width(text)) * kCellWidth;
    }
};

} // namespace

Glyph glyph_at(std::string_view text, size_t at)
{
    Glyph glyph;
    size_t length = decode(text, at, &glyph.code);
    glyph.bytes = text.substr(at, length);
    if (glyph.code < 0x20 || glyph.code == 0x7F) {
        glyph.control = true;
        glyph.width = 2;
    } else {
        int w = unicode_width(glyph.code);
        // What the tables do not know as printable is shown as a replacement character.
        glyph.width = w < 0 ? 1 : w;
        if (w < 0)
            glyph.code = 0xFFFD;
    }
    return glyph;
}

// A character of more than one byte begins with a byte that no character has inside it, so
// the one before a place is found by looking back at most three bytes: the longest sequence
// that ends there, else the one byte before it.
size_t glyph_before(std::string_view text, size_t at)
{
    char32_t code = 0;
    for (size_t length = 4; length >= 2; length--) {
        if (at >= length && decode(text, at - length, &code) == length)
            return at - length;
    }
    return at - 1;
}

bool glyph_boundary(std::string_view text, size_t at)
{
    char32_t code = 0;
    for (size_t back = 1; back <= 3 && back <= at; back++) {
        if (decode(text, at - back, &code) > back)
            return false;
    }
    return true;
}

std::vector<Glyph> glyphs(std::string_view text)
{
    std::vector<Glyph> out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        out.push_back(glyph_at(text, at));
        at += out.back().bytes.size();
    }
    return out;
}

int width(std::string_view text)
{
    int cells = 0;
    for (size_t at = 0; at < text.size();) {
        Glyph glyph = glyph_at(text, at);
        cells += glyph.width;
        at += glyph.bytes.size();
    }
    return cells;
}

std::u32string shown(const Glyph& glyph)
{
    if (glyph.control)
        return {U'^', glyph.code == 0x7F ? U'?' : static_cast<char32_t>(glyph.code + 0x40)};
    return {glyph.code};
}

std::string fit(std::string_view text, int width, bool unicode)
{
    if (width <= 0)
        return "";
    // Only as far as the text could fit: a long text is not read to its end.
    size_t end = 0;
    int total = 0;
    while (end < text.size() && total <= width) {
        Glyph glyph = glyph_at(text, end);
        total += glyph.width;
        end += glyph.bytes.size();
    }
    if (total <= width)
        return std::string(text);
    std::string_view ellipsis = unicode ? "…" : "...";
    int room = width - (unicode ? 1 : 3);
    if (room < 0)
        return std::string(ellipsis.substr(0, static_cast<size_t>(width)));
    std::string out;
    int used = 0;
    for (size_t at = 0; at < end;) {
        Glyph glyph = glyph_at(text, at);
        if (used + glyph.width > room)
            break;
        out += glyph.bytes;
        used += glyph.width;
        at += glyph.bytes.size();
    }
    return out + std::string(ellipsis);
}

std::vector<std::string> wrap(std::string_view text, int width)
{
    std::vector<std::string> lines;
    if (width < 1)
        width = 1;
    // The characters are read one at a time where they lie, never all at once, so that the
    // text of a long command's alert costs about its own size in lines.
    auto next = [&](size_t at) { return glyph_at(text, at); };
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string line;
        int used = 0;
        size_t at = start;
        if (at == stop)
            lines.emplace_back();
        while (at < stop) {
            // The next word with the blanks before it.
            size_t wordStart = at;
            int blanks = 0, word = 0;
            while (at < stop && text[at] == ' ') {
                blanks++;
                at++;
            }
            size_t letters = at;
            while (at < stop && text[at] != ' ') {
                Glyph glyph = next(at);
                word += glyph.width;
                at += glyph.bytes.size();
            }
            if (used > 0 && used + blanks + word > width) {
                // The word starts the next line, without the blanks that separated it.
                lines.push_back(std::move(line));
                line.clear();
                used = 0;
                wordStart = letters;
            }
            for (size_t k = wordStart; k < at;) {
                Glyph glyph = next(k);
                k += glyph.bytes.size();
                if (used + glyph.width > width && used > 0) {
                    lines.push_back(std::move(line));
                    line.clear();
                    used = 0;
                    if (glyph.code == U' ')
                        continue;
                }
                line += glyph.bytes;
                used += glyph.width;
            }
            if (at == stop)
                lines.push_back(std::move(line));
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

int column(float x) { return static_cast<int>(std::floor(x / kCellWidth + 0.5f)); }

int row(float y) { return static_cast<int>(std::floor(y / kCellHeight + 0.5f)); }

const Metrics& metrics()
{
    static const CellMetrics grid;
    return grid;
}

} // namespace kit::cells
