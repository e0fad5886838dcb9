// The command text that Kestrune runs for a user's action of a file manager: a shell command
// line in which the file manager's codes have become Kestrune's four placeholders, so that,
// chosen from Kestrune's menu on a selection, it starts the same programs with the same
// arguments, in the same folder, as the file manager would on that selection.
//
//   file path list $$$filepathlist$$$    file name list $$$filenamelist$$$
//   folder path    $$$folderpath$$$      folder name    $$$foldername$$$
//
// A code for one entry (Thunar's %f, the actions format's %b) runs the command once for each
// entry where the file manager does so, as a loop over the path list; where it takes the first
// entry only, the command uses the first path of the list. A code that has no equivalent (URIs,
// MIME types, devices) makes the action one that cannot be taken, and so does a code that the
// file manager would replace inside quotes, where what it inserts is no longer the value.
#pragma once

#include <string>

#include "UserActions.h"

namespace addon_menus {

// Kestrune's command for the action; answers false with *why (a phrase) when there is none.
bool kestrune_command(const UserAction& action, std::string* command, std::string* why);

} // namespace addon_menus
