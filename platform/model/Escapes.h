// Backslash escapes for texts written into line-oriented formats: the scripts and transcripts
// of the scripted user, and the key files of desktop entries. The text goes out in runs: bytes
// that need no escape are handed on as they stand, in one piece, so a long text is never
// copied to be escaped.
#pragma once

#include <cstddef>
#include <string_view>

namespace kit::escapes {

enum class Style {
    // Backslash, line feed, tab and carriage return (\\ \n \t \r).
    Lines,
    // Those, the double quote (\"), and every other control byte as \xHH.
    Quoted,
};

// Calls put(std::string_view) with text escaped, piece after piece.
template <class Put> void escape(std::string_view text, Style style, Put&& put)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t run = 0; // where the bytes that stand as they are begin
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '\\' && c != '"' && c != 0x7F)
            continue;
        char hex[4] = {'\\', 'x', kDigits[c >> 4], kDigits[c & 15]};
        std::string_view escaped;
        switch (c) {
        case '\\':
            escaped = "\\\\";
            break;
        case '\n':
            escaped = "\\n";
            break;
        case '\t':
            escaped = "\\t";
            break;
        case '\r':
            escaped = "\\r";
            break;
        case '"':
            if (style == Style::Quoted)
                escaped = "\\\"";
            break;
        default:
            if (style == Style::Quoted)
                escaped = std::string_view(hex, sizeof(hex));
        }
        if (escaped.empty())
            continue;
        if (i > run)
            put(text.substr(run, i - run));
        put(escaped);
        run = i + 1;
    }
    if (run < text.size())
        put(text.substr(run));
}

} // namespace kit::escapes
