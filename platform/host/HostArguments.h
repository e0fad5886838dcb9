// The add-on host's command line: the image, the folder and the selection, given as paths or
// as file:// URIs, on the command line or NUL-separated in a file. File managers pass their
// selection in all of these forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// Paths in one buffer, each ended by a NUL: a selection of many entries is held in one piece
// of memory, as it was read, instead of one string for each.
class path_list {
public:
    size_t size() const { return fStarts.size(); }
    bool empty() const { return fStarts.empty(); }
    const char* c_str(size_t i) const { return fBytes.data() + fStarts[i]; }
    std::string_view operator[](size_t i) const
    {
        size_t end = i + 1 < fStarts.size() ? fStarts[i + 1] - 1 : fBytes.size() - 1;
        return std::string_view(fBytes).substr(fStarts[i], end - fStarts[i]);
    }
    void add(std::string_view path);
    // Takes names separated (and maybe ended) by NULs as the list, keeping their bytes
    // where they are. Answers false with the reason in *error when a name is empty.
    bool adopt(std::string bytes, std::string* error);
    // Forgets the paths and gives their memory back.
    void clear();

private:
    std::string fBytes;
    std::vector<size_t> fStarts;
};

struct Arguments {
    std::string image;
    std::string folder; // empty: the folder of the first entry, or the working directory
    path_list paths;
    bool help = false;
    bool version = false;
};

// Parses argv into arguments. A selection named with --files0-from is read here, FILE "-"
// being standard input. Answers an empty string on success, else what is wrong, in one line.
std::string parse_arguments(int argc, char** argv, Arguments* arguments);

// A path or a local file URI as the path it names. Answers false with the reason in *error
// for a URI that names no file of this machine (another scheme or host, a broken escape).
bool local_path(const std::string& argument, std::string* path, std::string* error);

// Whether argument may be a URI, which local_path then changes; any other argument is a path
// as it stands.
bool may_be_uri(std::string_view argument);

} // namespace host
