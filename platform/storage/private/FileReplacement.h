// Replacing a file's whole contents in one step, with the layer's own say over the steps: what
// an erasing open of a BFile does (B_ERASE_FILE, BDirectory::CreateFile), for the parts of the
// layer that must choose where the new file waits, put it in place only when they say so, or
// store a new entry that never takes the place of another (addon-menus, and the tests of the
// steps themselves).
//
// start opens a new, empty file for writing on a BFile, which nobody sees yet; commit puts it
// in the place of the entry leaf of folder (or at path) with one rename, so that a reader finds
// either the old contents or the new, never a mix. Without a successful commit (Unset,
// destruction, a failed write) the entry stays as it was and the new file leaves nothing
// behind; a program that dies on the way leaves at most a staged file that the next store or
// remove_stale removes. The folder form works through the folder's own handle: the entry is
// replaced in the folder that was opened, wherever its path leads now.
//
// The entry may be a regular file the caller can write (its permission bits, and where allowed
// its owner, carry over), a symbolic link (the link itself is replaced, never what it names;
// the new file gets the usual permissions, 0666 less the umask) or, unless mustExist, missing
// (B_ENTRY_NOT_FOUND otherwise; also for a file removed meanwhile). A directory answers
// B_IS_A_DIRECTORY, anything else B_FILE_ERROR, a file that may not be written
// B_PERMISSION_DENIED.
//
// The new file is made without a name where the file system allows; it gets one only in
// commit, for the moment before the rename, and keeps it until then where it cannot be made
// without one. It waits in the entry's folder under a hidden name, unless staging is given, for
// an entry of a folder that is listed: it then waits in the folder's subfolder named staging
// (made when missing, mode 0700, and removed again once it is empty), which a listing of the
// folder's files skips; in the folder itself only where that subfolder cannot be made (a file
// or a link of that name). While it has a name the writer holds a lock on it, which tells a
// live store from a dead one.
#pragma once

#include <Directory.h>
#include <File.h>

namespace kit {

// The subfolder of a folder where the new files of its entries wait while they have a name (the
// staging that an erasing open of a BFile uses): made when one needs it and removed once it is
// empty again; a listing of the folder's files never shows it. Whoever stores into a folder
// that the kits' own stores clean up stages there too.
inline constexpr char kStagingFolder[] = ".saving";

struct FileReplacement {
    static status_t start(BFile* file, const BDirectory* folder, const char* leaf, bool mustExist,
                          const char* staging = nullptr)
    {
        return file->SetToReplacement(folder, leaf, mustExist, staging);
    }
    static status_t start(BFile* file, const char* path, bool mustExist,
                          const char* staging = nullptr)
    {
        return file->SetToReplacement(path, mustExist, staging);
    }
    // Flushes the new file to the disk and renames it into place; the object then stays open
    // on it. A failure (B_DEVICE_FULL, B_IO_ERROR, ...) leaves the old entry untouched.
    static status_t commit(BFile* file) { return file->Commit(); }
    // The same for a new entry that must never take the place of another: answers B_FILE_EXISTS
    // when an entry of that name is there (made meanwhile by someone else), which stays as it
    // is. The check and the naming are one step, so no store in between is overwritten.
    static status_t commit_new(BFile* file) { return file->Commit(false); }
    // Removes the staged files that no running store holds from where the stores of folder's
    // entries with that staging (none, or the name of the subfolder) let them wait. Only names
    // of the form staged files have are looked at.
    static void remove_stale(const BDirectory* folder, const char* staging = nullptr)
    {
        BFile::RemoveStaleReplacements(folder, staging);
    }
};

} // namespace kit
