// What the kits do when nothing can show a window: an alert is written to standard error and
// answered with its first button at once, a beep rings the terminal's bell when standard error
// is a terminal, and a window or a menu is refused with a message, so that a program started
// without a screen never hangs. The desktop display falls back to the same until, or unless,
// its toolkit is up.
#pragma once

#include <memory>

#include "Display.h"

namespace kit::fallback {

// Writes the alert's text and its buttons to standard error; answers the first button (-1 for
// an alert without any).
int32 alert(const AlertRequest& alert);
void beep();

// The display of last resort, for a program with no screen at all.
std::unique_ptr<Display> make_display();

// What the process could show: a window or a menu that had to be shown and was refused for
// want of a screen is noted, and so is one that a screen showed. A program that could show
// nothing at all ends with status 1 (BApplication's destructor), so that whoever started it
// sees the failure and not only the message.
void note_refused();
void note_shown();
bool nothing_could_be_shown();

} // namespace kit::fallback
