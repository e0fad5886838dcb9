// The texts of the entries that addon-menus writes, one maker per format: each names the add-on,
// shows its icon and runs run-addon with the image and the selection, every value written the
// way that format reads it.
#pragma once

#include <string>

#include "AddOnFolder.h"
#include "MenuPlaces.h"

namespace addon_menus {

// The first line of every file it writes (the second in a script), by which it knows its own.
inline constexpr char kMarker[] = "# Written by addon-menus; \"addon-menus --remove\" removes it.";
// The start of the names of its files and of the ids of its Thunar actions.
inline constexpr char kPrefix[] = "addon-menus-";

using EntryMaker = std::string (*)(const Places&, const AddOn&);

// Nemo: a .nemo_action.
std::string nemo_entry(const Places& places, const AddOn& addon);
// Nautilus: an executable script named as the entry; the selection arrives as its arguments
// (names in the shown folder, which is the working directory, or URIs).
std::string nautilus_script(const Places& places, const AddOn& addon);
// Dolphin: a service menu.
std::string dolphin_entry(const Places& places, const AddOn& addon);
// The file-manager actions format (Caja, pcmanfm-qt and others): an action.
std::string actions_entry(const Places& places, const AddOn& addon);
// Thunar: an <action> element of its actions file, with the line break after it.
std::string thunar_action(const Places& places, const AddOn& addon);

} // namespace addon_menus
