// A directory, opened for listing and for creating entries in it.
#pragma once

#include <memory>
#include <string>

#include <Entry.h>
#include <Node.h>

class BFile;

class BDirectory : public BNode {
public:
    BDirectory();
    BDirectory(const char* path);
    BDirectory(const entry_ref* ref);
    ~BDirectory() override;

    // Fails with B_ENTRY_NOT_FOUND when nothing is there, B_NOT_A_DIRECTORY when it is no
    // directory. Opening a folder removes what stores into it that died on the way left behind.
    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    void Unset();

    // Walks the entries ("." and ".." excluded) in byte order of their names, as the folder
    // was when the walk began; answers B_ENTRY_NOT_FOUND after the last one. Rewind starts a
    // new walk, which reads the folder again.
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    status_t Rewind();
    int32 CountEntries();

    // path is absolute or relative to this directory. CreateDirectory answers B_FILE_EXISTS,
    // leaving dir untouched, when any entry of that name exists. CreateFile leaves file open
    // for reading and writing: a new one, or, unless failIfExists is set, an existing one
    // emptied, which it does as BFile's B_ERASE_FILE does (whole, in one step when the file is
    // synced or closed; until then the entry is as it was).
    status_t CreateDirectory(const char* path, BDirectory* dir);
    status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);

    // Whether an entry at path (relative, or absolute) lies inside this directory. nodeFlags
    // is accepted and ignored: an entry of any kind counts.
    bool Contains(const char* path, int32 nodeFlags = 0) const;

private:
    // Below the kits' surface (EntryAccess.h): the absolute path of the directory, empty when
    // unset.
    friend struct kit::EntryAccess;
    friend class BFile; // replaces entries through the folder's own descriptor
    struct Listing;
    std::string fPath;
    std::unique_ptr<Listing> fListing; // the open listing of GetNextEntry, if one was started
};
