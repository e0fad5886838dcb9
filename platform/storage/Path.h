// An absolute path. Joining never touches the file system unless normalisation is asked for.
#pragma once

#include <string>

#include <SupportDefs.h>

class BDirectory;
class BEntry;
struct entry_ref;

class BPath {
public:
    BPath();
    BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
    BPath(const BDirectory* dir, const char* leaf, bool normalize = false);
    BPath(const BEntry* entry);
    BPath(const entry_ref* ref);
    BPath(const BPath& other) = default;
    BPath& operator=(const BPath& other) = default;
    ~BPath() = default;

    // path may be relative to the working directory; leaf, when given, must be relative and is
    // appended with one slash. Normalising resolves ".", ".." and links.
    status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
    status_t SetTo(const BDirectory* dir, const char* leaf = nullptr, bool normalize = false);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const entry_ref* ref);
    status_t Append(const char* path, bool normalize = false);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // Null when unset.
    const char* Path() const;
    // The last component: "" for "/", null when unset.
    const char* Leaf() const;
    status_t GetParent(BPath* parent) const;

    bool operator==(const BPath& other) const;
    bool operator==(const char* path) const;

private:
    std::string fPath;
    status_t fStatus = B_NO_INIT;
};
