#include "Quoting.h"

#include "Escapes.h"

namespace quoting {

std::string shell(const std::string& value)
{
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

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
        if (c == mark)
            out.push_back(mark);
    }
    return out;
}

std::string key_value(const std::string& value)
{
    std::string out;
    std::string_view rest = value;
    // A blank at the start would be taken for the blanks around the '='.
    if (!rest.empty() && rest.front() == ' ') {
        out += "\\s";
        rest.remove_prefix(1);
    }
    kit::escapes::escape(rest, kit::escapes::Style::Lines,
                         [&](std::string_view piece) { out += piece; });
    return out;
}

} // namespace quoting
