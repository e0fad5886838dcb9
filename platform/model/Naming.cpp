/*
 * Writes targets and texts as messages show them: a position becomes #N, a label goes through
 * quote.
 */
#include "Naming.h"

namespace kit::script {

std::string Target::describe() const
{
    return by_index() ? "#" + std::to_string(index) : quote(label);
}

std::string quote(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    quote_to(text, [&](std::string_view piece) { out += piece; });
    return out;
}

} // namespace kit::script
