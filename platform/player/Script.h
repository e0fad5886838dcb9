// The language of a scripted user: one action per line, words and "quoted strings" (with C
// escapes), #N for the N-th of something, 'abcd' for a what-code. See docs/ui-script.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

#include "Naming.h"
#include "Result.h"

namespace kit::script {

enum class Verb {
    Alert,   // alert BUTTON
    Menu,    // menu ITEM
    Dismiss, // dismiss
    Window,  // window TITLE
    Gone,    // gone TITLE
    Type,    // type TITLE FIELD TEXT
    Press,   // press TITLE BUTTON
    Enter,   // enter TITLE
    Choose,  // choose TITLE FIELD ITEM
    Close,   // close TITLE
    Send,    // send TITLE 'code'
    Move,    // move TITLE X Y
    Resize,  // resize TITLE WIDTH HEIGHT
};

struct Action {
    Verb verb = Verb::Window;
    int line = 0;       // in the script file
    std::string source; // the line as written
    std::string title;  // of the window acted on
    Target first;       // button, field or item
    Target second;      // item of a menu field
    std::string text;   // typed text
    uint32 code = 0;    // sent what-code
    float x = 0, y = 0; // move, resize
};

// Parses one line into *action, nullopt for a blank line or a comment; fails (B_BAD_DATA) with
// what is wrong on a syntax error.
Result parse_line(const std::string& line, int number, std::optional<Action>* action);
// Parses a whole script; fails at the first error, with its line ("line N: what").
Result parse_script(const std::string& text, std::vector<Action>* actions);

} // namespace kit::script
