// The desktop display as the kits see it: a stand-in, in the kits' library, that loads the Qt
// back end (libkits_qt.so, beside it) the first time something must really be shown, so that
// a program that never shows anything never loads Qt. The table of back ends makes it
// (make_desktop_display, Backends.h).
#include <dlfcn.h>

#include "Backends.h"
#include "Fallback.h"
#include "ModuleDisplay.h"

namespace kit {

namespace {

// Qt runs on the thread of the application's loop. The module is bound lazily, as a program
// linked to Qt would be: binding all of Qt at once is slow. The display takes requests before
// Qt itself has started (the application made, the X server reached), so that a pop-up menu
// asked for while Qt starts is there for the first turn of Qt's loop. Its measures come from
// Qt's own font and style, and until Qt is up a beep rings the terminal's bell.
const ModuleBackend kDesktop = {
    .name = "desktop",
    .module = "libkits_qt.so",
    .entry = "kit_desktop_open",
    .begin = "kit_desktop_begin",
    .module_name = "the Qt back end",
    .open_flags = RTLD_LAZY,
    .main_loop = true,
    .metrics = nullptr,
    .beep = fallback::beep,
};

} // namespace

std::unique_ptr<Display> make_desktop_display(std::unique_ptr<Display> standIn)
{
    return make_module_display(kDesktop, std::move(standIn));
}

} // namespace kit
