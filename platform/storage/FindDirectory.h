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
// every call. A missing settings directory is made, with its missing parents (mode 0700), also
// when createIt is false. The call fails, leaving path as it was, only when there is none and
// none can be made: B_ENTRY_NOT_FOUND when no home is known or something that is no directory
// is in the way, else the status of the failed creation (B_PERMISSION_DENIED, ...). volume is
// accepted and ignored.
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
                        void* volume = nullptr);
