// The custom actions a user made in the file managers themselves, as "addon-menus --import"
// finds them: Thunar's uca.xml, Nemo's actions, Nautilus's scripts, Dolphin's service menus and
// the shared actions format of Caja and pcmanfm-qt. What addon-menus wrote itself is no action
// of the user's and is passed over. The files are only read.
#pragma once

#include <string>
#include <vector>

#include "MenuPlaces.h"

namespace addon_menus {

// How a file manager reads an action's command.
enum class Dialect {
    Thunar,  // a shell command line; each code replaced by a quoted value wherever it stands
    Nemo,    // split into words the shell's way, without a shell; codes replaced before that
    Dolphin, // a shell command line; each code replaced by a value quoted for where it stands
    Actions, // the shared actions format: split as Nemo's, with codes of its own
    Script,  // a Nautilus script: a program started with the selected names
};

struct UserAction {
    const char* manager; // the file manager, as people know it
    std::string source;  // the file that holds it
    std::string label;   // as the file manager shows it
    Dialect dialect;
    std::string command; // as the file manager reads it, the file's escapes resolved; a
                         // script's path
    std::string folder;  // the working folder it asks for (the actions format's Path); empty:
                         // the file manager's own choice
    std::string refusal; // why it cannot be taken, seen while reading it; empty when it can
};

// The user's actions for these file managers (the first word of their --file-manager names:
// thunar, nemo, nautilus, dolphin, actions), in that order and, within each, in the order of
// their files. A file that cannot be read is reported and passed over.
std::vector<UserAction> user_actions(const Places& places, const std::vector<std::string>& from);

// A label as a GTK menu shows it, where an underscore marks the next letter as the mnemonic and
// two stand for one.
std::string gtk_shown(const std::string& label);

} // namespace addon_menus
