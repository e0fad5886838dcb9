// The terminal display as the kits see it: a stand-in, in the kits' library, that loads the
// curses back end (libkits_terminal.so, beside it) only when something must really be shown, so
// that a program that shows nothing never loads curses nor touches the terminal. Its layout
// measures are those of a grid of character cells, known without the module. The table of back
// ends makes it (make_terminal_display, Backends.h).
#include <dlfcn.h>

#include "Backends.h"
#include "CellText.h"
#include "Fallback.h"
#include "ModuleDisplay.h"

namespace kit {

namespace {

// Curses starts on whichever thread first shows something (the back end has a thread of its
// own). The layout's measures are those of a grid of cells, known without the module, and
// until curses is up a beep rings the terminal's bell.
const ModuleBackend kTerminal = {
    .name = "terminal",
    .module = "libkits_terminal.so",
    .entry = "kit_terminal_open",
    .begin = nullptr,
    .module_name = "the terminal back end",
    .open_flags = RTLD_NOW,
    .main_loop = false,
    .metrics = cells::metrics,
    .beep = fallback::beep,
};

} // namespace

std::unique_ptr<Display> make_terminal_display() { return make_module_display(kTerminal); }

} // namespace kit
