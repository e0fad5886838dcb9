// The plain loop that quoting must agree with: one byte at a time, a backslash before every
// ", $, ` and \, the whole in double quotes.
#pragma once

#include <string>

inline std::string quoted_byte_by_byte(const std::string& item)
{
    std::string out = "\"";
    for (char c : item) {
        if (c == '"' || c == '$' || c == '`' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}
