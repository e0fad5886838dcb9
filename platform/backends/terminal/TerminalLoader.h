// The terminal display as the kits see it: a stand-in that loads the curses back end (a module
// beside the kits' library) only when something must really be shown, so that a program that
// shows nothing never loads curses nor touches the terminal. Its layout measures are those of
// a grid of character cells, known without the module. The table of back ends makes it
// (make_terminal_display, Backends.h).
#pragma once

namespace kit {

// True once this process has loaded the curses back end.
bool terminal_backend_loaded();

} // namespace kit
