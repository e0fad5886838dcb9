#include "DesktopDisplay.h"

#include <atomic>
#include <dlfcn.h>

#include "Fallback.h"
#include "ModuleDisplay.h"

namespace kit {

namespace {

std::atomic<bool> gLoaded{false};

// Qt runs on the thread of the application's loop. The module is bound lazily, as a program
// linked to Qt would be: binding all of Qt at once is slow. Its measures come from Qt's own
// font and style, and until Qt is up a beep rings the terminal's bell.
const ModuleBackend kDesktop = {
    .name = "desktop",
    .module = "libkits_qt.so",
    .entry = "kit_desktop_open",
    .module_name = "the Qt back end",
    .open_flags = RTLD_LAZY,
    .main_loop = true,
    .metrics = nullptr,
    .beep = fallback::beep,
    .loaded = &gLoaded,
};

} // namespace

std::unique_ptr<Display> make_desktop_display() { return make_module_display(kDesktop); }

bool desktop_backend_loaded() { return gLoaded; }

} // namespace kit
