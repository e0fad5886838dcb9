#include <Directory.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <ErrnoStatus.h>
#include <File.h>
#include <FileReplacement.h>
#include <Path.h>
#include <Posix.h>

#include "EntryAccess.h"

using kit::retry_interrupted;

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens a listing on fd, which it takes over (also when it fails).
status_t open_listing(int fd, DirHandle* out)
{
    kit::UniqueFd owned(fd);
    if (!owned.IsValid())
        return kit::status_from_errno(errno);
    DIR* dir = fdopendir(owned.Get());
    if (dir == nullptr)
        return kit::status_from_errno(errno);
    owned.Release();
    out->reset(dir);
    return B_OK;
}

// The kind of a listed entry as the S_IFMT bits of a mode, 0 when the file system leaves it
// unknown.
mode_t listed_type(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return S_IFREG;
    case DT_DIR:
        return S_IFDIR;
    case DT_LNK:
        return S_IFLNK;
    case DT_FIFO:
        return S_IFIFO;
    case DT_SOCK:
        return S_IFSOCK;
    case DT_CHR:
        return S_IFCHR;
    case DT_BLK:
        return S_IFBLK;
    default:
        return 0;
    }
}

bool is_self_or_parent(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// An entry as the listing saw it: its name and its kind (S_IFMT bits, 0 when unknown).
struct Listed {
    std::string name;
    mode_t type;
};

// Every entry of the directory open on fd but "." and "..", in the order the file system
// gives them. A listing of its own, on a fresh open of the directory, so that no other reader
// of fd loses its place.
status_t read_listing(int fd, std::vector<Listed>* out)
{
    DirHandle dir;
    status_t status = open_listing(
        retry_interrupted([&] { return openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }),
        &dir);
    if (status != B_OK)
        return status;
    for (;;) {
        errno = 0;
        dirent* found = readdir(dir.get());
        if (found == nullptr)
            return errno != 0 ? kit::status_from_errno(errno) : B_OK;
        if (!is_self_or_parent(found->d_name))
            out->push_back({found->d_name, listed_type(found->d_type)});
    }
}

} // namespace

// The entries of one walk, in byte order of their names: the platform's own file system keeps
// a folder's entries sorted by name, so every list made from a folder is in name order there;
// most Linux file systems answer in an order of their own (ext4 in that of a hash).
struct BDirectory::Listing {
    std::vector<Listed> entries;
    size_t next = 0;
};

BDirectory::BDirectory() = default;

BDirectory::BDirectory(const char* path) { SetTo(path); }

BDirectory::BDirectory(const entry_ref* ref) { SetTo(ref); }

BDirectory::~BDirectory() { Unset(); }

status_t BDirectory::SetTo(const char* path)
{
    if (path == nullptr) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    BPath resolved(path, nullptr, true);
    status_t status = resolved.InitCheck();
    int fd = -1;
    if (status == B_OK) {
        fd = retry_interrupted(
            [&] { return open(resolved.Path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd < 0)
            status = kit::status_from_errno(errno);
    }
    Unset();
    fStatus = status;
    if (status == B_OK) {
        fFd = fd;
        fPath = resolved.Path();
        // What stores into this folder that died on the way left behind goes when it is
        // opened (a program locating its folder).
        BFile::RemoveStaleReplacements(this, kit::kStagingFolder);
    }
    return status;
}

status_t BDirectory::SetTo(const entry_ref* ref) { return SetTo(BPath(ref).Path()); }

void BDirectory::Unset()
{
    fListing.reset();
    fPath.clear();
    BNode::Unset();
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    if (fListing == nullptr) {
        auto listing = std::make_unique<Listing>();
        status_t status = read_listing(fFd, &listing->entries);
        if (status != B_OK)
            return status;
        std::sort(listing->entries.begin(), listing->entries.end(),
                  [](const Listed& a, const Listed& b) { return a.name < b.name; });
        fListing = std::move(listing);
    }
    if (fListing->next == fListing->entries.size()) {
        entry->Unset();
        return B_ENTRY_NOT_FOUND;
    }
    const Listed& found = fListing->entries[fListing->next++];
    // The folder's path is its real path, and a listed name is a plain name in it: the entry
    // is the two joined, with no walk along the path for each entry listed.
    if (traverse)
        return entry->SetTo(this, found.name.c_str(), traverse);
    kit::EntryAccess::set_to_entry_of(*entry, fPath, found.name.c_str(), found.type);
    return B_OK;
}

status_t BDirectory::Rewind()
{
    if (fFd < 0)
        return B_NO_INIT;
    // The next walk reads the folder anew, with what changed in it meanwhile.
    fListing.reset();
    return B_OK;
}

int32 BDirectory::CountEntries()
{
    if (fFd < 0)
        return B_NO_INIT;
    std::vector<Listed> entries;
    status_t status = read_listing(fFd, &entries);
    return status != B_OK ? status : static_cast<int32>(entries.size());
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    // Joined before anything changes: dir may be this directory, path may point into dir.
    std::string target = *path == '/' ? std::string(path) : fPath + "/" + path;
    if (mkdirat(fFd, path, 0777) != 0)
        return kit::status_from_errno(errno);
    return dir != nullptr ? dir->SetTo(target.c_str()) : B_OK;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
    if (path == nullptr || file == nullptr)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    // An existing file is emptied as an erasing open does: whole, when the new one is complete.
    return file->SetTo(this, path,
                       B_READ_WRITE | B_CREATE_FILE |
                           (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE));
}

bool BDirectory::Contains(const char* path, int32 /*nodeFlags*/) const
{
    if (path == nullptr || fFd < 0)
        return false;
    std::string full = *path == '/' ? std::string(path) : fPath + "/" + path;
    entry_ref ref;
    if (get_ref_for_path(full.c_str(), &ref) != B_OK)
        return false;
    bool inside = kit::EntryAccess::dir_path(ref) == fPath || fPath == "/" ||
                  kit::EntryAccess::dir_path(ref).compare(0, fPath.size() + 1, fPath + "/") == 0;
    return inside && BEntry(&ref).Exists();
}
