// What references, entries and directories hold below the kits' surface: the absolute paths
// that resolve them on this system, and an entry set straight from a folder's listing. For the
// storage kit itself and the parts of the layer that make or read references.
#pragma once

#include <string>
#include <sys/types.h>

#include <Directory.h>
#include <Entry.h>

namespace kit {

struct EntryAccess {
    // The absolute path of the reference's parent directory (device and inode are
    // informative only).
    static std::string& dir_path(entry_ref& ref) { return ref.dir_path; }
    static const std::string& dir_path(const entry_ref& ref) { return ref.dir_path; }
    // The absolute path of an entry or a directory, or empty when unset.
    static const std::string& path(const BEntry& entry) { return entry.fPath; }
    static const std::string& path(const BDirectory& dir) { return dir.fPath; }
    // Sets the entry to name (no slash, not "." or "..") in the folder whose real path is
    // folder, as a folder's listing or a reference names it: nothing is looked up, and the
    // room of the path held so far is reused. A listing that tells the entry's kind (the
    // S_IFMT bits, 0 when it does not) saves IsFile(), IsDirectory() and IsSymLink() a look at
    // the file system: they answer what the listing saw.
    static void set_to_entry_of(BEntry& entry, const std::string& folder, const char* name,
                                mode_t listedType = 0)
    {
        entry.SetToEntryOf(folder, name, listedType);
    }
};

} // namespace kit
