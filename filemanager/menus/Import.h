// addon-menus --import: the user's own custom actions of the file managers become commands of
// Kestrune's library (docs/file-managers.md, "Bringing your own actions").
#pragma once

#include <vector>

#include "FileManagers.h"
#include "MenuPlaces.h"

namespace addon_menus {

// Takes the actions of these file managers into Kestrune's command folder and says, on standard
// output, what it took and what it left out and why. Answers the exit status: 0 when every
// action was taken (or was there already), 1 when one was left out or something failed.
int import_actions(const Places& places, const std::vector<const FileManager*>& managers);

} // namespace addon_menus
