// addon-menus' reports and its file operations: reading a whole file, writing one through a
// new file renamed into place, making folders, removing a file, copying an image with its
// attributes, and the paths these take. Each failure is reported on standard error as it is
// met, with the path it concerns, and makes the program's exit status 1.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace addon_menus {

// Writes "addon-menus: what" to standard error and marks the run as failed.
void problem(const std::string& what);
// Whether problem was called.
bool any_problem();

std::string error_text(int error);

// text with control bytes written as escapes (\n, \t, \xHH), for names in messages.
std::string printable(const std::string& text);

// The record of what was made beyond the entries' own files (the folders that hold them, the
// kits' link, a Thunar actions file started from the system's), kept in a file one path a line
// so that a later run may take it away again.
void load_record(const std::string& file);
void note_made(const std::string& path);
bool was_made(const std::string& path);
void forget_made(const std::string& path);
// Removes every folder in the record that is empty, deepest first, and writes the record (or
// removes its file when nothing is left in it).
void save_record();

// The folder that holds path: "." for a bare name, "/" for a name in the root.
std::string parent_of(const std::string& path);
// path with "." and ".." resolved and repeated slashes folded, without looking at the file
// system.
std::string normalized(const std::string& path);
// The pieces of text between the separators, empty ones included.
std::vector<std::string> split(const std::string& text, char separator);

bool is_directory(const std::string& path);
// Whether anything is at path, a broken link included.
bool lexists(const std::string& path);

// The names in the folder but "." and "..", in the order the file system gives them; answers
// false with errno set when the folder cannot be read. Reports nothing.
bool folder_names(const std::string& folder, std::vector<std::string>* names);

// Reads the regular file at path into contents; answers false with *error set to the errno of
// the failure (EISDIR for a folder, EINVAL for anything else that is no regular file). Reports
// nothing.
bool read_file(const std::string& path, std::string* contents, int* error);
// Makes the folder path and those above it that are missing; noted in the record unless note is
// false.
bool make_folders(const std::string& path, bool note = true);
// Writes contents to path through a new file renamed into place, so a reader never sees half of
// it; a file that already holds exactly this, with this mode, is left alone. Answers whether
// path now holds contents; *changed tells whether it was written.
bool write_file(const std::string& path, const std::string& contents, mode_t mode, bool* changed);
// Removes the file at path; one that is not there counts as removed.
bool remove_file(const std::string& path);
// Reads the extended attribute name of the file at path, whatever its size; answers false with
// errno set when it has none or it cannot be read. Reports nothing.
bool read_attribute(const std::string& path, const std::string& name, std::string* value);
// Copies a file with its user attributes (a Solvane's command travels with it).
bool copy_with_attributes(const std::string& from, const std::string& to);

} // namespace addon_menus
