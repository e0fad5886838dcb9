// The add-on host's command line: the image, the folder and the selection, given as paths or
// as file:// URIs, on the command line or NUL-separated in a file. File managers pass their
// selection in all of these forms.
#pragma once

#include <string>
#include <vector>

namespace host {

struct Arguments {
    std::string image;
    std::string folder; // empty: the folder of the first entry, or the working directory
    std::vector<std::string> paths;
    bool help = false;
    bool version = false;
};

// Parses argv into arguments. A selection named with --files0-from is read here, FILE "-"
// being standard input. Answers an empty string on success, else what is wrong, in one line.
std::string parse_arguments(int argc, char** argv, Arguments* arguments);

// A path or a local file URI as the path it names. Answers false with the reason in *error
// for a URI that names no file of this machine (another scheme or host, a broken escape).
bool local_path(const std::string& argument, std::string* path, std::string* error);

// Splits NUL-separated names; the last may be followed by a NUL or not. Answers false with the
// reason in *error when a name is empty.
bool split_nul_separated(const std::string& bytes, std::vector<std::string>* names,
                         std::string* error);

} // namespace host
