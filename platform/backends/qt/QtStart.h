// Starting Qt in a process of the kits, before and just after the QApplication is made: whether
// its platform can start here at all (Qt would end the process otherwise, without a reason the
// program could give), the command line it starts with, and the identity its windows show.
#pragma once

#include <string>

#include "Result.h"

namespace kit::qt {

// Fails, with why, when Qt's platform cannot start: no display to connect to, or an X display
// that does not answer.
Result platform_usable();

// The command line for the QApplication (the name of the image the windows belong to, which
// Qt gives them as their class; on a Wayland session with XWayland, the X11 platform, so that
// menus are real pop-ups and windows go where the kits put them; a program's own options, such
// as -style or -reverse), living as long as the process; and Qt's own chatter kept out of the
// program's output. Once, before the QApplication is made.
void prepare_start(int** argc, char*** argv);

// Gives the application the name, the icon and the desktop entry of the image its windows
// belong to: the program's own image, or in a host (which has none) the first add-on image
// that has them. The name is the image's file name, the windows' class (WM_CLASS, as the
// desktop entries' StartupWMClass says); the desktop entry is named after the signature
// ("application/x-vnd.Ovelsted-Kestrune" is Ovelsted-Kestrune.desktop), which is also the
// application's id on Wayland.
void take_identity();

} // namespace kit::qt
