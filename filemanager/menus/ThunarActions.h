// Thunar keeps all custom actions in one file, $XDG_CONFIG_HOME/Thunar/uca.xml, which is the
// user's too: addon-menus adds and takes out its own actions there and leaves every other byte
// as it was. A file that cannot be read as Thunar's actions stays untouched and is reported.
#pragma once

#include <string>
#include <vector>

#include "AddOnFolder.h"
#include "MenuPlaces.h"

namespace addon_menus {

std::string thunar_actions_path(const Places& places);

// Makes the actions file hold one action for each add-on among the actions written here;
// answers how many files changed (0 or 1).
int sync_thunar(const Places& places, const std::vector<AddOn>& addons);

// Whether the actions file holds an action written here.
bool has_thunar_entries(const Places& places);

} // namespace addon_menus
