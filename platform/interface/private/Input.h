// User input, as a display reports it. Each call posts a message to the window named by its id
// (so a window that is already gone is simply not reached: B_BAD_VALUE); the window's own
// thread then does what the click or keystroke does.
//
// The user's input (all but close and send) carries a stamp that only grows; a picture of the
// window tells the newest stamp the window had handled when it was made (WindowPicture::input),
// so a display knows for a fact whether a picture shows what its user has just done.
#pragma once

#include <string>

#include <Point.h>
#include <SupportDefs.h>

#include "SharedText.h"

namespace kit::input {

status_t press(int32 window, uint64 view); // a button
status_t enter(int32 window);              // the Enter key: the default button
// A text field's contents; the window's field takes the text as it is, shared, not copied.
status_t set_text(int32 window, uint64 view, const SharedText& text);
status_t choose(int32 window, uint64 view, int32 item); // an item of a menu field
status_t focus(int32 window, uint64 view);
status_t close(int32 window);                              // the close box
status_t send(int32 window, uint32 what);                  // a bare message from outside
status_t moved(int32 window, BPoint leftTop);              // the user moved the window
status_t resized(int32 window, float width, float height); // the user resized it

// The stamp of the last input this thread sent.
uint64 sent();

} // namespace kit::input
