// Where addon-menus finds and puts things: the user's home and XDG base directories, the
// add-ons folder, the record of the files it made, and the folder of its own program, beside
// which run-addon and the installed images are.
#pragma once

#include <string>
#include <vector>

namespace addon_menus {

struct Places {
    std::string home;
    std::string data;                    // $XDG_DATA_HOME
    std::string config;                  // $XDG_CONFIG_HOME
    std::vector<std::string> configDirs; // $XDG_CONFIG_DIRS
    std::string bin; // the folder of this program, where run-addon and the images are

    std::string addons() const { return data + "/add-ons/file-manager"; }
    std::string state() const { return data + "/add-ons/.addon-menus-created"; }
};

// Fills places from the environment; reports and answers false when HOME is no absolute path
// or the program cannot find its own file.
bool find_places(Places* places);

// Whether program is an executable file in a folder of $PATH.
bool on_path(const std::string& program);

} // namespace addon_menus
