// What the application object needs of the display, which lies above the app kit: the app kit
// declares it here and the display layer defines it (display/Display.cpp, Fallback.cpp), so
// nothing of the app kit includes a layer above it.
#pragma once

namespace kit {

// What the application's loop offers a display that runs the loop (a desktop toolkit that
// must own the application thread's event loop).
class MainLoopHost {
public:
    virtual ~MainLoopHost() = default;
    // Handles every queued message of the application; false once it has quit.
    virtual bool pump() = 0;
    // Waits for one message and handles it; false once the application has quit.
    virtual bool pump_blocking() = 0;
    // Called by the kits (on any thread) when a message is queued for the application.
    virtual void set_wakeup(void (*wake)(void* data), void* data) = 0;
};

namespace app_display {

// Chooses the display of the process now when it must start at once: a scripted user plays
// whether or not the program ever shows something. Any other display is chosen the first time
// something needs it.
void start_at_once();
// Whether the display must own the application thread's event loop; BApplication::Run then
// hands its loop over through run_main_loop, which returns once the application has quit.
bool wants_main_loop();
void run_main_loop(MainLoopHost& host);
// Whether the process had a window or a menu to show and could show nothing at all.
bool nothing_could_be_shown();

} // namespace app_display

} // namespace kit
