// The display back ends the kits can choose from, in the order they are considered: the first
// that the environment asks for becomes the display of the process (see Display.cpp). Each
// back end is a target of its own and offers here only how it is recognised and made; a back
// end that needs a toolkit loads it on first use, so choosing it costs nothing.
#pragma once

#include <memory>
#include <span>

#include "Display.h"

namespace kit {

struct Backend {
    const char* name;
    // Whether the environment asks for this back end.
    bool (*wanted)();
    std::unique_ptr<Display> (*make)();
    // Whether the display starts as the program starts, not when something is first shown (a
    // scripted user, who plays whether or not anything is shown). Such back ends come first.
    bool at_once = false;
};

std::span<const Backend> backends();

// The factories, each in its back end's target.
std::unique_ptr<Display> make_scripted_display(); // the script that UI_SCRIPT names
// QtLoader.cpp: Qt on first use; the stand-in takes over when Qt cannot start (ModuleDisplay.h).
std::unique_ptr<Display> make_desktop_display(std::unique_ptr<Display> standIn = nullptr);
std::unique_ptr<Display> make_terminal_display(); // TerminalLoader.cpp: curses on first use

} // namespace kit
