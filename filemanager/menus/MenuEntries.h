// The texts of the entries that addon-menus writes, one maker per format: each names the add-on,
// shows its icon, carries what its format can express of the add-on's conditions, and runs
// run-addon with the image and the selection (or, on a folder's background, with the shown
// folder and no selection), every value written the way that format reads it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "AddOnFolder.h"
#include "MenuPlaces.h"

namespace addon_menus {

// The first line of every file it writes (the second in a script), by which it knows its own.
inline constexpr char kMarker[] = "# Written by addon-menus; \"addon-menus --remove\" removes it.";
// The start of the names of its files and of the ids of its Thunar actions.
inline constexpr char kPrefix[] = "addon-menus-";

// The files of entries in one file manager's folder: the path below that folder, and the text.
using EntryFiles = std::map<std::string, std::string>;

// Adds the files of one add-on's entries.
using EntryMaker = void (*)(const Places&, const AddOn&, EntryFiles*);
// Adds the files that several add-ons' entries share (the submenus of a format that keeps them
// in files of their own, the service menus that hold the entries of several add-ons).
using SharedMaker = void (*)(const Places&, const std::vector<AddOn>&, EntryFiles*);

// Nemo: a .nemo_action for the selection, and one for the folder's background.
void nemo_entries(const Places& places, const AddOn& addon, EntryFiles* files);
// Nautilus: an executable script named as the entry (in a folder named as its submenu); it
// reads the selection from the URIs that Nautilus puts in its environment.
void nautilus_entries(const Places& places, const AddOn& addon, EntryFiles* files);
// Dolphin: service menus, one for the add-ons that share their conditions, whose actions it
// shows in the order of their keys: the add-ons' names.
void dolphin_menus(const Places& places, const std::vector<AddOn>& addons, EntryFiles* files);
// The file-manager actions format (Caja, pcmanfm-qt): an action for the selection for each of
// the two, which read it differently, and Caja's for the folder's background.
void actions_entries(const Places& places, const AddOn& addon, EntryFiles* files);
// Its submenus: one menu file for each.
void actions_menus(const Places& places, const std::vector<AddOn>& addons, EntryFiles* files);
// Thunar: the <action> elements of its actions file, each with the line break after it.
std::string thunar_action(const Places& places, const AddOn& addon);

// Says once per run, on standard output, what a file manager cannot express of an add-on's
// conditions.
void cannot_express(const char* manager, const AddOn& addon, const std::string& what);

} // namespace addon_menus
