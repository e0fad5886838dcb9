// The desktop display as the kits see it: a stand-in that loads the Qt back end (a module
// beside the kits' library) on first real use, so that a program that never shows anything
// never loads Qt. Qt runs on the thread of BApplication::Run; a request from another thread
// wakes that thread to load it there and waits until it is up.
#pragma once

#include <memory>

#include "Backends.h"
#include "Display.h"

namespace kit {

// True once this process has loaded the Qt back end.
bool desktop_backend_loaded();

} // namespace kit
