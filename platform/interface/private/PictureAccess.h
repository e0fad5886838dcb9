// What windows and views show the display, below the kits' surface: a view's serial number
// (which never repeats, so the display names a view by it), the pictures of views and windows,
// and walking a view tree for them.
#pragma once

#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include "Display.h"

namespace kit {

class ViewAccess {
public:
    static uint64 serial(const BView& view) { return view.fSerial; }
    static void picture(const BView& view, ViewPicture& out) { view.Picture(out); }
};

// What the user types into a text field: the field takes the text as it is, shared with the
// display that made it (an edit of a long command costs what it changes).
class TextControlAccess {
public:
    static void take_typed(BTextControl& field, const SharedText& text);
};

class WindowAccess {
public:
    static void picture(const BWindow& window, WindowPicture& out) { window.Picture(out); }
};

// The view's picture with its children's, depth first.
void picture_tree(const BView& view, ViewPicture& out);
BView* find_serial(BView* root, uint64 serial);
// The window whose loop runs on the calling thread, or -1.
int32 window_of_current_thread();

} // namespace kit
