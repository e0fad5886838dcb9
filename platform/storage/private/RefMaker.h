// Making references for many paths at once, as the add-on host does for a selection: each
// parent folder is resolved to its real path and looked at once, however many of its entries
// are named, and the working directory is asked for once. A maker takes the file system as it
// finds it at its first look at each folder, so it lives only as long as one such task.
#pragma once

#include <Entry.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace kit {

class ref_maker {
public:
    // Sets ref to the entry at path exactly as get_ref_for_path does.
    status_t make(const char* path, entry_ref* ref);

private:
    // A parent folder as it was given (made absolute) and what resolving it gave.
    struct folder {
        status_t resolved = B_OK; // resolving the path to its real path
        std::string real_path;
        status_t looked_at = B_OK; // the status of the folder at that real path
        bool is_directory = false;
        dev_t device = 0;
        ino_t inode = 0;
    };

    const folder& folder_at(const std::string& path);
    // Sets ref to the entry at path when path is the last one's parent, as given, with another
    // plain leaf; answers false, having changed nothing, otherwise.
    bool make_beside_last(std::string_view path, entry_ref* ref);

    bool fHaveWorkingDirectory = false;
    status_t fWorkingDirectoryStatus = B_OK;
    std::string fWorkingDirectory;
    std::unordered_map<std::string, folder> fFolders;
    // The last path made whose leaf was taken as given: its text up to and including its last
    // slash (empty for a name in the working directory), and its parent folder.
    bool fHaveLast = false;
    std::string fLastParent;
    const folder* fLast = nullptr;
};

} // namespace kit
