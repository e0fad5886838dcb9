// Kestrune's commands: one plain file per command in the folder "Ovelsted-Kestrune" of the
// settings directory; the file's name is the command's name, its bytes the command text.
#pragma once

#include <Directory.h>
#include <Path.h>
#include <String.h>

class BMenu;

extern const char kCommandFolder[]; // "Ovelsted-Kestrune"
extern const char kPositionFile[];  // "Ovelsted-Kestrune_winloc", shared by all windows
extern const char kNewCommand[];    // "New", the editor's entry for a command not yet stored

// How a caller reports a status (the add-on knows fifteen codes, the windows twelve).
using status_reporter = void (*)(const char* label, status_t status);

// Finds the command folder, making it when it is missing. Each step's result goes into
// *status; path is the folder's path as formed by joining its name to the settings directory.
// Answers false after showing the folder alert, true otherwise, also when the folder could
// not be opened because something else of that name is in the way (my_settings_dir then stays
// unset). announce_creation prints the creation's own diagnostic (the add-on and the
// application's editor do, the others do not).
bool locate_command_folder(BDirectory* my_settings_dir, BPath* path, status_t* status,
                           status_reporter report, bool announce_creation);

// Adds one item per regular file of the folder, in name order (the listing's); each item carries a
// message with what_code, or none when what_code is 0.
void add_command_items(BMenu* menu, BDirectory* folder, uint32 what_code);

// Reads a whole command file; the text ends at its first NUL. Failures go through report with
// their labels and answer false.
bool read_command_file(const char* path, BString* command, status_t* status,
                       status_reporter report);
