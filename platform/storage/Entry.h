// entry_ref names an entry by its parent directory and its leaf name; BEntry is an entry in
// the file system, which need not exist yet (its parent must). Neither follows a link unless
// asked to.
#pragma once

#include <string>

#include <Statable.h>
#include <StorageDefs.h>

class BDirectory;
class BPath;

namespace kit {
struct EntryAccess;
}

struct entry_ref {
    entry_ref();
    entry_ref(dev_t device, ino_t directory, const char* name);
    entry_ref(const entry_ref& other);
    entry_ref& operator=(const entry_ref& other);
    ~entry_ref();

    status_t set_name(const char* name);
    bool operator==(const entry_ref& other) const;
    bool operator!=(const entry_ref& other) const { return !(*this == other); }

    dev_t device;
    ino_t directory;
    char* name; // owned; null for an unset reference

private:
    // Below the kits' surface (EntryAccess.h): the absolute path of the parent directory, which
    // is what resolves the reference on this system (device and inode are informative only).
    friend struct kit::EntryAccess;
    std::string dir_path;
};

// Sets ref to the entry at path (absolute or relative to the working directory); the entry
// itself need not exist, its parent directory must (B_ENTRY_NOT_FOUND). The parent is resolved
// to its real path, the leaf is kept as given, a trailing slash is dropped; "/" is the
// directory "/" with the name ".".
status_t get_ref_for_path(const char* path, entry_ref* ref);

class BEntry : public BStatable {
public:
    BEntry();
    BEntry(const entry_ref* ref, bool traverse = false);
    BEntry(const char* path, bool traverse = false);
    BEntry(const BDirectory* dir, const char* path, bool traverse = false);
    BEntry(const BEntry& other);
    BEntry& operator=(const BEntry& other);
    ~BEntry() override;

    status_t SetTo(const entry_ref* ref, bool traverse = false);
    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    bool Exists() const;
    status_t GetRef(entry_ref* ref) const;
    status_t GetPath(BPath* path) const;
    // buffer holds B_FILE_NAME_LENGTH bytes; the root's name is ".", as in its reference.
    status_t GetName(char* buffer) const;
    // Removes the entry itself (a link, never its target); a directory must be empty.
    status_t Remove();

    status_t GetStat(struct stat* st) const override;

protected:
    status_t GetFileType(mode_t* type) const override;

private:
    // Below the kits' surface (EntryAccess.h): the absolute path, and an entry set from a
    // folder's listing.
    friend struct kit::EntryAccess;
    void SetToEntryOf(const std::string& folder, const char* name, mode_t listedType = 0);

    std::string fPath;
    status_t fStatus = B_NO_INIT;
    mode_t fListedType = 0;
};
