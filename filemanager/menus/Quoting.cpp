/*
 * Writes values so that a shell, an Exec key, a %X command line or a key file gives them back
 * unchanged. The functions are layers to be applied from the inside out.
 */
#include "Quoting.h"

namespace quoting {

std::string shell(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        // The quote is closed, an escaped one is written, and a new quote is opened, as nothing
        // can be escaped inside single quotes.
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// key_value comes after this and doubles the backslashes again: $ becomes \$ here and \\$ in the
// file.
std::string exec_argument(const std::string& value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::string doubled(const std::string& value, char mark)
{
    std::string out;
    for (char c : value) {
        out.push_back(c);
        // With % as the mark, 50% becomes 50%%.
        if (c == mark)
            out.push_back(mark);
    }
    return out;
}

std::string key_value(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); i++) {
        char c = value[i];
        switch (c) {
        case ' ':
            // A blank at the start would be taken for the blanks around the '='.
            out += i == 0 ? "\\s" : " ";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace quoting
