// Walking a view tree for the display.
#pragma once

#include <View.h>

#include "Display.h"

namespace kit {

// The view's picture with its children's, depth first.
void snapshot_tree(const BView& view, ViewSnapshot& out);
BView* find_serial(BView* root, uint64 serial);

} // namespace kit
