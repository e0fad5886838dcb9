#include "TerminalLoader.h"

#include <atomic>
#include <dlfcn.h>

#include "Backends.h"
#include "CellText.h"
#include "Fallback.h"
#include "ModuleDisplay.h"

namespace kit {

namespace {

std::atomic<bool> gLoaded{false};

// Curses starts on whichever thread first shows something (the back end has a thread of its
// own). The layout's measures are those of a grid of cells, known without the module, and
// until curses is up a beep rings the terminal's bell.
const ModuleBackend kTerminal = {
    .name = "terminal",
    .module = "libkits_terminal.so",
    .entry = "kit_terminal_open",
    .module_name = "the terminal back end",
    .open_flags = RTLD_NOW,
    .main_loop = false,
    .metrics = cells::metrics,
    .beep = fallback::beep,
    .loaded = &gLoaded,
};

} // namespace

std::unique_ptr<Display> make_terminal_display() { return make_module_display(kTerminal); }

bool terminal_backend_loaded() { return gLoaded; }

} // namespace kit
