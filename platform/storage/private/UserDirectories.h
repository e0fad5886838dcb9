// Where the user's own folders are, by the XDG base directory convention.
#pragma once

#include <string>

namespace kit {

// $HOME when it is an absolute path, else the home of the user's passwd entry; empty when
// neither is known.
std::string home_directory();

// The folder that variable names when it is set and absolute, else underHome below the home
// ("XDG_CONFIG_HOME", ".config"; "XDG_DATA_HOME", ".local/share"); empty when no home is known.
std::string user_directory(const char* variable, const char* underHome);

} // namespace kit
