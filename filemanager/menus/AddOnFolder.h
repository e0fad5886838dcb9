// The add-ons folder: the images in it, each offered in the file managers' menus under its file
// name; the folder's first use, which puts the installed Kestrune and Solvane in it; and the
// link beside it through which copies of the images find the kits.
#pragma once

#include <string>
#include <vector>

#include "Conditions.h"
#include "MenuPlaces.h"

namespace addon_menus {

// One image of the add-ons folder.
struct AddOn {
    std::string name; // its file name: the label of its entries
    std::string path;
    std::string icon; // the icon its entries show: a theme's name or an absolute path
    std::string id;   // stable, made of the name: for file names and action ids
    Conditions conditions;
};

// A stable id made of a name: its readable start and a hash of all of it.
std::string identifier(const std::string& name);
// That hash alone: 8 hexadecimal digits.
std::string name_hash(const std::string& name);

// Whether the file at path is an image that can be run as an add-on (it exports process_refs).
bool is_addon_image(const std::string& path);

// The images of the folder, by name, with their conditions. What is no image, and a name that no
// menu can show, is reported and left out; folders are skipped.
std::vector<AddOn> list_addons(const Places& places);

// The folder of the icons exported from the images' resources.
std::string icon_folder(const Places& places);

// Makes the icon folder hold the exported icon of each add-on that shows its own, and nothing
// else of what was exported there.
void sync_icons(const Places& places, const std::vector<AddOn>& addons);

// Makes the add-ons folder on first use, with the installed Kestrune and Solvane; answers false,
// reported, when the folder is no folder or cannot be made.
bool prepare_folder(const Places& places);

// Puts the installed image name (Kestrune or Solvane) into the add-ons folder: Kestrune as a
// link, so it is always the installed one (its commands live in the settings folder), Solvane
// as a copy (its command is kept on its own file, which must be the user's).
bool add_installed(const Places& places, const std::string& name);

// Keeps the link through which the images of the add-ons folder find this installation's kits.
void link_kits(const Places& places);
// Takes that link away again, when it was made here.
void unlink_kits(const Places& places);

} // namespace addon_menus
