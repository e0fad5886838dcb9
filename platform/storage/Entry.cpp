#include <Entry.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include <Directory.h>
#include <ErrnoStatus.h>
#include <Path.h>

namespace {

// As many links in a row as the kernel itself follows before it gives up.
constexpr int kMaxLinkHops = 40;

// A copy of a leaf name in memory of its own (null for none); running out of memory throws,
// like every allocation in the kits.
char* copy_name(const char* name)
{
    if (name == nullptr)
        return nullptr;
    char* copy = strdup(name);
    if (copy == nullptr)
        throw std::bad_alloc();
    return copy;
}

std::string join(const std::string& dir, const char* name)
{
    if (strcmp(name, ".") == 0)
        return dir;
    return dir == "/" ? "/" + std::string(name) : dir + "/" + name;
}

std::string parent_of(const std::string& absolute)
{
    size_t slash = absolute.rfind('/');
    return slash == 0 ? std::string("/") : absolute.substr(0, slash);
}

// The absolute path of the entry at path: its parent resolved, its leaf as given.
status_t entry_path(const char* path, std::string* out)
{
    entry_ref ref;
    if (status_t status = get_ref_for_path(path, &ref); status != B_OK)
        return status;
    *out = join(ref.dir_path, ref.name);
    return B_OK;
}

status_t read_link(const std::string& path, std::string* target)
{
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return kit::status_from_errno(errno);
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            *target = std::move(buffer);
            return B_OK;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Replaces a link by what it names, link after link, until the path names no link. The final
// target need not exist; its parent must.
status_t follow_links(std::string* path)
{
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (lstat(path->c_str(), &st) != 0)
            return errno == ENOENT ? B_OK : kit::status_from_errno(errno);
        if (!S_ISLNK(st.st_mode))
            return B_OK;
        if (hops == kMaxLinkHops)
            return B_LINK_LIMIT;
        std::string target;
        if (status_t status = read_link(*path, &target); status != B_OK)
            return status;
        if (target.empty())
            return B_ENTRY_NOT_FOUND;
        if (target.front() != '/')
            target = parent_of(*path) + "/" + target;
        if (status_t status = entry_path(target.c_str(), path); status != B_OK)
            return status;
    }
}

} // namespace

// entry_ref

entry_ref::entry_ref() : device(0), directory(0), name(nullptr) {}

entry_ref::entry_ref(dev_t dev, ino_t dir, const char* leaf)
    : device(dev), directory(dir), name(nullptr)
{
    set_name(leaf);
}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(copy_name(other.name)),
      dir_path(other.dir_path)
{
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
    if (this == &other)
        return *this;
    // Both copies are made before anything changes, so a copy that runs out of memory leaves
    // this ref as it was.
    std::string path = other.dir_path;
    char* copy = copy_name(other.name);
    free(name);
    name = copy;
    device = other.device;
    directory = other.directory;
    dir_path.swap(path);
    return *this;
}

entry_ref::~entry_ref() { free(name); }

status_t entry_ref::set_name(const char* newName)
{
    char* copy = copy_name(newName);
    free(name);
    name = copy;
    return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const
{
    if (device != other.device || directory != other.directory || dir_path != other.dir_path)
        return false;
    if (name == nullptr || other.name == nullptr)
        return name == other.name;
    return strcmp(name, other.name) == 0;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
    if (path == nullptr || ref == nullptr)
        return B_BAD_VALUE;
    BPath absolute(path);
    if (absolute.InitCheck() != B_OK)
        return absolute.InitCheck();
    std::string full = absolute.Path();
    std::string leaf = absolute.Leaf();
    // "." and ".." name a directory by a detour; the reference carries its real name instead.
    if (leaf == "." || leaf == "..") {
        BPath resolved(full.c_str(), nullptr, true);
        if (resolved.InitCheck() != B_OK)
            return resolved.InitCheck();
        full = resolved.Path();
        leaf = resolved.Leaf();
    }

    std::string dirPath = "/";
    if (full == "/") {
        leaf = ".";
    } else {
        BPath parent(parent_of(full).c_str(), nullptr, true);
        if (parent.InitCheck() != B_OK)
            return parent.InitCheck();
        dirPath = parent.Path();
    }
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;

    struct stat st {};
    if (stat(dirPath.c_str(), &st) != 0)
        return kit::status_from_errno(errno);
    if (!S_ISDIR(st.st_mode))
        return B_NOT_A_DIRECTORY;
    if (status_t status = ref->set_name(leaf.c_str()); status != B_OK)
        return status;
    ref->device = st.st_dev;
    ref->directory = st.st_ino;
    ref->dir_path = std::move(dirPath);
    return B_OK;
}

// BEntry

BEntry::BEntry() = default;

BEntry::BEntry(const entry_ref* ref, bool traverse) { SetTo(ref, traverse); }

BEntry::BEntry(const char* path, bool traverse) { SetTo(path, traverse); }

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse)
{
    SetTo(dir, path, traverse);
}

BEntry::BEntry(const BEntry& other) = default;

BEntry& BEntry::operator=(const BEntry& other) = default;

BEntry::~BEntry() = default;

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
    if (ref == nullptr || ref->name == nullptr || ref->dir_path.empty()) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    return SetTo(join(ref->dir_path, ref->name).c_str(), traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
    if (path == nullptr) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    // Worked out in a local first: path may point into this object.
    std::string resolved;
    status_t status = entry_path(path, &resolved);
    if (status == B_OK && traverse)
        status = follow_links(&resolved);
    Unset();
    fStatus = status;
    if (status == B_OK)
        fPath = std::move(resolved);
    return status;
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
    if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    if (*path == '/')
        return SetTo(path, traverse);
    return SetTo(join(dir->AbsolutePath(), path).c_str(), traverse);
}

void BEntry::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

bool BEntry::Exists() const
{
    struct stat st {};
    return fStatus == B_OK && lstat(fPath.c_str(), &st) == 0;
}

status_t BEntry::GetRef(entry_ref* ref) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    return get_ref_for_path(fPath.c_str(), ref);
}

status_t BEntry::GetPath(BPath* path) const
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    return path->SetTo(this);
}

status_t BEntry::GetName(char* buffer) const
{
    if (buffer == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    // The root has no name of its own; its reference calls it ".".
    std::string name = fPath == "/" ? std::string(".") : fPath.substr(fPath.rfind('/') + 1);
    size_t length = name.copy(buffer, B_FILE_NAME_LENGTH - 1);
    buffer[length] = '\0';
    return B_OK;
}

status_t BEntry::Remove()
{
    if (fStatus != B_OK)
        return B_NO_INIT;
    struct stat st {};
    if (lstat(fPath.c_str(), &st) != 0)
        return kit::status_from_errno(errno);
    int result = S_ISDIR(st.st_mode) ? rmdir(fPath.c_str()) : unlink(fPath.c_str());
    return result == 0 ? B_OK : kit::status_from_errno(errno);
}

status_t BEntry::GetStat(struct stat* st) const
{
    if (st == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    return lstat(fPath.c_str(), st) == 0 ? B_OK : kit::status_from_errno(errno);
}
