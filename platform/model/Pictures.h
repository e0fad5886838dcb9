// Reading a window's picture as a user reads the screen: its views in the order of the widget
// tree, how a script and a transcript name each of them (a label, or #N among the views of its
// kind), and finding the view, the menu item or the alert button that a script's target names.
// Every back end and the scripted user name things this one way.
#pragma once

#include <string>
#include <vector>

#include "Display.h"
#include "Naming.h"

namespace kit {

// The views of a window, each once, depth first in the order of the widget tree.
std::vector<const ViewPicture*> views_of(const WindowPicture& window);
const ViewPicture* find_serial(const WindowPicture& window, uint64 serial);

// Whether two pictures of a window show the same tree: the same views (by serial), of the same
// kinds, with the same children. Only then does a change come down to what the views show.
bool same_tree(const WindowPicture& a, const WindowPicture& b);

// A view's frame in the coordinates of its window (a picture gives it in its parent's).
BRect frame_in_window(const WindowPicture& window, uint64 serial);

// Where a view stands among the views of its kind (counting from 1), as #N names it.
int32 ordinal(const std::vector<const ViewPicture*>& views, const ViewPicture* view);
// How change lines name a view: a button or a pop-up field by its label, the others by #N.
std::string name_of(const std::vector<const ViewPicture*>& views, const ViewPicture* view);

// The view of that kind that target names: the first that carries its label, or the N-th of
// the kind; null when there is none.
const ViewPicture* find_view(const WindowPicture& window, ViewKind kind,
                             const script::Target& target);
// The labels of the window's views of that kind, quoted and separated by commas ("none").
std::string candidates(const WindowPicture& window, ViewKind kind);

// The views that take the keyboard focus, in tree order (buttons, text and pop-up fields).
std::vector<const ViewPicture*> focusable_views(const WindowPicture& window);

// The item of a menu that target names: by label the first item (not a separator) that carries
// it, by #N any entry (separators count). Its index from 0; kNoEntry when there is none,
// kUnusableEntry when it is a separator or disabled.
constexpr int32 kNoEntry = -1;
constexpr int32 kUnusableEntry = -2;
int32 find_entry(const std::vector<MenuEntry>& items, const script::Target& target);
// The marked item, counting from 1; 0 when none is marked.
int32 marked_entry(const std::vector<MenuEntry>& items);
// The label that target names in a list of labels (an alert's buttons): index from 0, or -1.
int32 find_label(const std::vector<std::string>& labels, const script::Target& target);

} // namespace kit
