// Well-known directories.
#pragma once

#include <SupportDefs.h>

class BPath;

enum directory_which {
    B_COMMON_SETTINGS_DIRECTORY = 1010,
    B_USER_SETTINGS_DIRECTORY = 3006,
};

// The settings directories are $XDG_CONFIG_HOME when it is set and absolute, else
// $HOME/.config (the passwd entry's home when $HOME is unset or relative), looked up anew on
// every call. The directory is created, with its missing parents, only when createIt is true;
// otherwise a missing directory, or one that is no directory, fails with B_ENTRY_NOT_FOUND and
// path is left as it was. volume is accepted and ignored.
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
                        void* volume = nullptr);
