// A display whose back end lies in a module beside the kits' library (a toolkit, curses) and is
// loaded the first time something must really be shown: a window, an alert or a pop-up menu. A
// program that shows nothing never loads it. Until then, and when it cannot be had, the display
// answers as the display of last resort does (Fallback.h), after one line on standard error
// that begins with the display's name ("desktop display: cannot show the window ...").
//
// Another display may stand in for a back end whose module cannot be had (a desktop that cannot
// be reached leaves the terminal): every request then goes to it, and the reason is said once,
// on standard error, after the stand-in has shown the first thing, so that a terminal that holds
// the program's output while it draws shows the line once its screen is put away.
//
// What one such back end is, is described by a ModuleBackend; the desktop and the terminal
// each give one (QtLoader.cpp, TerminalLoader.cpp).
#pragma once

#include <memory>

#include "Display.h"

namespace kit {

struct ModuleBackend {
    // The display's name, which also begins its messages ("desktop": "desktop display: ...").
    const char* name;
    // The module's file, beside the kits' library, and its start: a function
    // `Display* ENTRY(std::string* error)` that answers the back end, or null and why not.
    const char* module;
    const char* entry;
    // What the loading thread calls once the display takes requests, to start what takes long
    // (`void BEGIN(Display*)`); null when the display is up once ENTRY has answered. Other
    // threads may hand it requests meanwhile.
    const char* begin;
    // What the module is, in the message when it cannot be loaded ("cannot load the Qt back
    // end: ..."), and what it should have been ("... is no desktop back end").
    const char* module_name;
    int open_flags; // for dlopen
    // The back end starts on the thread of the application's loop and then runs that loop (a
    // toolkit's event loop); a request from another thread wakes that thread and waits until
    // it is up. Otherwise it starts on whichever thread first needs it.
    bool main_loop;
    // The layout's measures when they are known without the module; null when only the loaded
    // back end knows them (laying out a window then loads it).
    const Metrics& (*metrics)();
    // What a beep does until the module is loaded (it never loads the module).
    void (*beep)();
};

std::unique_ptr<Display> make_module_display(const ModuleBackend& backend,
                                             std::unique_ptr<Display> standIn = nullptr);

} // namespace kit
