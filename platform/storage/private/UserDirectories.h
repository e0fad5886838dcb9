// Where the user's own folders are, by the XDG base directory convention.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace kit {

// $HOME when it is an absolute path, else the home of the user's passwd entry; empty when
// neither is known.
std::string home_directory();

// The folder that variable names when it is set and absolute, else underHome below the home
// ("XDG_CONFIG_HOME", ".config"; "XDG_DATA_HOME", ".local/share"); empty when no home is known.
std::string user_directory(const char* variable, const char* underHome);

// Makes the folder path and every missing folder above it, links on the way followed. What is
// made there (settings, a trash) is the user's own, so it is made for the user alone (0700).
// B_NOT_A_DIRECTORY when something else is at path.
status_t make_directories(const std::string& path);

} // namespace kit
