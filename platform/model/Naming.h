// How the screen model names what is on screen, as the scripted user's language writes it
// (docs/ui-script.md): a widget, button or item by its label or its position, and a text in
// double quotes with C's escapes, for scripts, transcripts and the model's own messages alike.
#pragma once

#include <string>
#include <string_view>

#include <SupportDefs.h>

#include "Escapes.h"

namespace kit::script {

// Names a widget, button or item: by its label, or by its position (1-based).
struct Target {
    std::string label;
    int32 index = 0; // > 0 when given as #N
    bool by_index() const { return index > 0; }
    std::string describe() const;
};

// A text in double quotes, with C's escapes.
std::string quote(std::string_view text);
// The same, piece after piece: put(std::string_view) gets the quoted text without its being
// copied first.
template <class Put> void quote_to(std::string_view text, Put&& put)
{
    put(std::string_view("\""));
    escapes::escape(text, escapes::Style::Quoted, put);
    put(std::string_view("\""));
}

} // namespace kit::script
