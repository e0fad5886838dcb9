/*
 * Works out the folders the program uses from the environment and from the link to its own
 * executable. find_places settles the home folder first, because the default data and config
 * folders are built on it, and it stops at the first thing it cannot find, so places is complete
 * only when it answers true.
 */
#include "MenuPlaces.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <unistd.h>

#include "MenuFiles.h"

namespace addon_menus {

namespace {

// An unset variable and an empty one look the same to callers.
std::string environment(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// An XDG base directory: the variable when it holds an absolute path, else the default.
std::string base_directory(const char* variable, const std::string& fallback)
{
    std::string value = environment(variable);
    return !value.empty() && value[0] == '/' ? value : fallback;
}

} // namespace

bool find_places(Places* places)
{
    places->home = environment("HOME");
    if (places->home.empty() || places->home[0] != '/') {
        problem("HOME is not set to an absolute path");
        return false;
    }
    places->data = base_directory("XDG_DATA_HOME", places->home + "/.local/share");
    places->config = base_directory("XDG_CONFIG_HOME", places->home + "/.config");
    std::string dirs = environment("XDG_CONFIG_DIRS");
    for (const std::string& dir : split(dirs.empty() ? "/etc/xdg" : dirs, ':')) {
        // Relative and empty entries are dropped and the order is kept, since
        // system_thunar_actions takes the first folder with a usable file.
        if (!dir.empty() && dir[0] == '/')
            places->configDirs.push_back(dir);
    }
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        problem("cannot find its own file: " + error_text(errno));
        return false;
    }
    // readlink adds no closing zero, so the length marks the end.
    places->bin = parent_of(std::string(self, static_cast<size_t>(length)));
    return true;
}

bool on_path(const std::string& program)
{
    for (const std::string& dir : split(environment("PATH"), ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

} // namespace addon_menus
