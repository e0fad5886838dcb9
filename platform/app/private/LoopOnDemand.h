// An application whose loop starts only when something needs it. The add-on host makes its
// application object before it calls the add-on, as a file manager has one, but an add-on that
// shows nothing needs no loop: then no thread is started for it and no display is set up. The
// first time a display needs the application's loop (a toolkit that must run its events
// there), the loop starts on a thread of its own; once the add-on has returned, finish ends it.
#pragma once

class BApplication;

namespace kit::loop_on_demand {

// From the host, before the add-on is called: app's loop waits until start is called.
void offer(BApplication* app);

// From a display, on any thread: starts the waiting loop now on a thread of its own. Answers
// false when no loop waits (there is none on offer, or it already runs).
bool start();

// Whether the application's loop is on offer: it runs, or will run, on a thread of its own, and
// the main thread (the host's, which calls the add-on) is not the loop's.
bool runs_elsewhere();

// From the host, once the add-on has returned: the application quits, as the host's
// application does when its add-on is done, and finish waits until its loop has ended. A loop
// that never started runs now, on the calling thread, when windows are still open (so that
// they are asked to close as before); otherwise it never runs at all.
void finish();

} // namespace kit::loop_on_demand
