// The file managers addon-menus writes entries for, in one table, and the bringing of each one's
// entries up to date: exactly one entry per add-on among the files written here, and nothing
// else of the user's touched.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "AddOnFolder.h"
#include "MenuEntries.h"
#include "MenuPlaces.h"

namespace addon_menus {

struct FileManager {
    const char* names;    // for --file-manager, separated by blanks; the first in messages
    const char* label;    // as people know it
    const char* programs; // any of these on PATH, separated by blanks: installed
    // All but Thunar, which merges its entries into its actions file (folder nullptr), keep one
    // file per entry in a folder under $XDG_DATA_HOME: its name, the files' ending, whether they
    // must be executable, whether a file's name is the entry's label instead of one of the
    // names made here (and its folder a submenu), and the makers of their texts.
    const char* folder;
    bool executable;
    bool namedByLabel;
    EntryMaker entries;
    SharedMaker shared;
    // Whether a submenu's file must be listed before its entries' files (Caja's reading).
    bool menusListedFirst;
};

// Every supported file manager, in the order of the messages.
std::span<const FileManager> file_managers();

// The file manager of that name, or nullptr.
const FileManager* find_file_manager(const std::string& name);

bool installed(const FileManager& manager);

// Whether the file at path was written by addon-menus: it starts with the marker line (after a
// script's interpreter line).
bool written_here(const std::string& path);

// Whether any entry written here is there.
bool has_entries(const Places& places, const FileManager& manager);

// Brings the entries of the file manager up to date for these add-ons (none: removes them all);
// sets *where to the file or folder that holds them and answers how many files changed.
int sync_manager(const Places& places, const FileManager& manager, const std::vector<AddOn>& addons,
                 std::string* where);

} // namespace addon_menus
