// The add-on host's command line: the image, the folder and the selection, given as paths or
// as file:// URIs, on the command line or NUL-separated in a file. File managers pass their
// selection in all of these forms.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <Result.h>

namespace host {

// Paths, each followed by a NUL, kept where they are: the program's arguments as they came,
// a selection read from a file in the one buffer it was read into. A selection of many entries
// costs no copy and no allocation per path.
class path_list {
public:
    size_t size() const { return fPaths.size(); }
    bool empty() const { return fPaths.empty(); }
    const char* c_str(size_t i) const { return fPaths[i].data(); }
    std::string_view operator[](size_t i) const { return fPaths[i]; }
    // Adds a path that outlives the list (an argument of the program), without a copy.
    void add_lasting(const char* path) { fPaths.emplace_back(path); }
    // Adds a copy of path.
    void add(std::string_view path);
    // Takes names separated (and maybe ended) by NULs as the list, keeping their bytes
    // where they are. Fails with the reason when a name is empty.
    kit::Result adopt(std::string bytes);
    // Forgets the paths and gives their memory back.
    void clear();

private:
    // Both keep what they hold in place when the list is moved.
    std::unique_ptr<std::string> fAdopted;
    std::deque<std::string> fCopies;
    std::vector<std::string_view> fPaths;
};

// The most a selection from --files0-from may hold: names, and bytes of them with their NULs.
// With the list of the names (16 bytes each) and the buffer's growth, reading one stays below
// 1 GiB.
constexpr size_t kMostSelectedNames = 10'000'000;
constexpr size_t kMostSelectionBytes = size_t(512) << 20;

struct Arguments {
    std::string image;
    std::string folder; // empty: the folder of the first entry, or the working directory
    path_list paths;
    bool help = false;
    bool version = false;
};

// Parses argv into arguments. A selection named with --files0-from is read here, FILE "-"
// being standard input. Fails with what is wrong, in one line.
kit::Result parse_arguments(int argc, char** argv, Arguments* arguments);

// A path or a local file URI as the path it names; a URI of another scheme as the local path
// that the desktop's virtual file system gives it (RemotePaths.h). Fails with the reason for a
// URI that names no file of this machine (another host, a broken escape, a remote folder
// without a local path).
kit::Result local_path(const std::string& argument, std::string* path);

// Whether argument may be a URI, which local_path then changes; any other argument is a path
// as it stands.
bool may_be_uri(std::string_view argument);

} // namespace host
