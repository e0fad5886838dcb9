// How a value is written into the command lines and key files of the file managers' action
// formats, so that each hands exactly that value to the program it starts.
#pragma once

#include <string>

namespace quoting {

// For a POSIX shell and for command lines split the shell's way: 'it'\''s'.
std::string shell(const std::string& value);

// One argument of a desktop entry's Exec key, before the key file's own escapes: in double
// quotes, with ", `, $ and \ preceded by a backslash.
std::string exec_argument(const std::string& value);

// Every mark doubled, for texts in which the mark has a meaning of its own: a menu's mnemonic
// mark, or the % of a command line's %X.
std::string doubled(const std::string& value, char mark);

// A percent sign doubled, for command lines in which %X stands for the selection.
inline std::string percent(const std::string& value) { return doubled(value, '%'); }

// A value of a key file (desktop entries and their kin): backslash, line breaks, tabs and a
// leading blank written as escapes.
std::string key_value(const std::string& value);

} // namespace quoting
