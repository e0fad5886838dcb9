// What a file replacement holds (a file opened to be erased, until it takes the old one's
// place), and the kits' one rule for which objects open as files.
#pragma once

#include <string>
#include <sys/stat.h>

#include <File.h>
#include <Posix.h>

namespace kit {

// Why an object of that kind is no file to open; B_OK for a regular file.
inline status_t refusal_of(mode_t mode)
{
    if (S_ISREG(mode))
        return B_OK;
    return S_ISDIR(mode) ? B_IS_A_DIRECTORY : B_FILE_ERROR;
}

// For tests: called, when set, at the steps of a replacement ("looked" at the old entry,
// "synced" the new file, "named" it just before the rename), to act there.
extern void (*replacement_probe)(const char* step);

} // namespace kit

// The entry to replace, and where the new file waits until Commit. While it has a name there,
// the writer holds an exclusive lock (flock) on it: a staged file whose lock is free belongs
// to no running store and is removed by the next store or start.
struct BFile::Replacement {
    kit::UniqueFd directory; // holds the entry to replace
    std::string leaf;
    std::string wanted;         // the subfolder of directory to wait in; empty: directory itself
    kit::UniqueFd staging;      // holds the new file while it has a name
    std::string stagingFolder;  // the subfolder of directory that staging is, if it is one
    std::string stagedName;     // the new file's name there, once it has one
    bool commitOnClose = false; // a file opened to be erased takes its place when closed
    status_t failure = B_OK;    // unless a write, or the Sync, failed: then it never does
    int unwinding = 0;          // or an exception unwinds that was not there at the open

    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();
};
