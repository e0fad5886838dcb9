// Kestrune's command folder as Kestrune keeps it: "Ovelsted-Kestrune" in the settings
// directory, one file per command, named after it and holding the command text and nothing
// else. addon-menus --import adds commands there, each under a name that no command has, and
// never changes one that is there.
#pragma once

#include <string>

#include <Directory.h>

namespace addon_menus {

class KestruneCommands {
public:
    // Locates the folder, making it (and the settings directory) when missing; answers false
    // with *error when there is none.
    bool open(std::string* error);
    const std::string& path() const { return fPath; }

    enum class Added { New, Same, Failed };
    // Adds text as the command name, or, when a command of that name holds another text, as
    // "name (2)", "name (3)" and so on; a command holding the same text under one of these names
    // is taken for it (Same). Sets *given to the name it has, or *error on a failure.
    Added add(const std::string& name, const std::string& text, std::string* given,
              std::string* error);

private:
    BDirectory fFolder;
    std::string fPath;
};

// The name of a command for a label: what a file name cannot hold (a /) or a menu cannot show
// (line breaks, control characters) becomes something close, and it is cut to what a file
// system takes. Empty when nothing of the label is left.
std::string command_name(const std::string& label);

} // namespace addon_menus
