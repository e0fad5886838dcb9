#include <Entry.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include <Directory.h>
#include <ErrnoStatus.h>
#include <Path.h>
#include <RefMaker.h>

#include "EntryAccess.h"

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

// Whether path has the form of a real path: absolute, no empty, "." or ".." component, no
// slash at its end (but "/" itself).
bool is_real_path_form(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    if (path.size() == 1)
        return true;
    if (path.back() == '/')
        return false;
    for (size_t at = 0; at != std::string::npos; at = path.find('/', at + 1)) {
        size_t next = path.find('/', at + 1);
        size_t length = (next == std::string::npos ? path.size() : next) - at - 1;
        if (length == 0 || (length == 1 && path[at + 1] == '.') ||
            (length == 2 && path[at + 1] == '.' && path[at + 2] == '.'))
            return false;
    }
    return true;
}

// A name of an entry in its folder, which joined to the folder's path names that entry.
bool is_plain_name(const char* name)
{
    size_t length = strlen(name);
    return length > 0 && length < B_FILE_NAME_LENGTH && strchr(name, '/') == nullptr &&
           strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// The absolute path of the entry at path: its parent resolved, its leaf as given.
status_t entry_path(const char* path, std::string* out)
{
    entry_ref ref;
    if (status_t status = get_ref_for_path(path, &ref); status != B_OK)
        return status;
    *out = join(kit::EntryAccess::dir_path(ref), ref.name);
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
      dir_path(kit::EntryAccess::dir_path(other))
{
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
    if (this == &other)
        return *this;
    // Both copies are made before anything changes, so a copy that runs out of memory leaves
    // this ref as it was.
    std::string path = kit::EntryAccess::dir_path(other);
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
    // A name no longer than the one held goes into its room: a reference set again and again
    // (the entries of a selection, one after the other) takes no memory per name.
    if (name != nullptr && newName != nullptr) {
        size_t length = strlen(newName);
        if (length <= strlen(name)) {
            memmove(name, newName, length + 1);
            return B_OK;
        }
    }
    char* copy = copy_name(newName);
    free(name);
    name = copy;
    return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const
{
    if (device != other.device || directory != other.directory ||
        dir_path != kit::EntryAccess::dir_path(other))
        return false;
    if (name == nullptr || other.name == nullptr)
        return name == other.name;
    return strcmp(name, other.name) == 0;
}

namespace kit {

const ref_maker::folder& ref_maker::folder_at(const std::string& path)
{
    auto [it, added] = fFolders.try_emplace(path);
    folder& f = it->second;
    if (!added)
        return f;
    BPath real(path.c_str(), nullptr, true);
    f.resolved = real.InitCheck();
    if (f.resolved != B_OK)
        return f;
    f.real_path = real.Path();
    struct stat st {};
    if (stat(f.real_path.c_str(), &st) != 0) {
        f.looked_at = kit::status_from_errno(errno);
        return f;
    }
    f.is_directory = S_ISDIR(st.st_mode);
    f.device = st.st_dev;
    f.inode = st.st_ino;
    return f;
}

bool ref_maker::make_beside_last(std::string_view path, entry_ref* ref)
{
    // The same text before the last slash names the same parent folder, which was resolved
    // and found to be a folder for the last path; the leaf is taken as given, as make does.
    if (!fHaveLast || path.size() <= fLastParent.size() ||
        path.compare(0, fLastParent.size(), fLastParent) != 0)
        return false;
    std::string_view leaf = path.substr(fLastParent.size());
    if (leaf.size() >= B_FILE_NAME_LENGTH || leaf.find('/') != std::string_view::npos ||
        leaf == "." || leaf == "..")
        return false;
    char name[B_FILE_NAME_LENGTH];
    memcpy(name, leaf.data(), leaf.size());
    name[leaf.size()] = '\0';
    ref->set_name(name);
    ref->device = fLast->device;
    ref->directory = fLast->inode;
    kit::EntryAccess::dir_path(*ref) = fLast->real_path;
    return true;
}

status_t ref_maker::make(const char* path, entry_ref* ref)
{
    if (path == nullptr || ref == nullptr)
        return B_BAD_VALUE;
    if (make_beside_last(path, ref))
        return B_OK;
    fHaveLast = false;
    BPath absolute;
    if (*path == '/' || *path == '\0') {
        absolute.SetTo(path);
    } else {
        if (!fHaveWorkingDirectory) {
            // The working directory can be gone (removed by someone else), hence a status.
            fHaveWorkingDirectory = true;
            char* cwd = getcwd(nullptr, 0);
            fWorkingDirectoryStatus = cwd != nullptr ? B_OK : kit::status_from_errno(errno);
            if (cwd != nullptr)
                fWorkingDirectory = cwd;
            free(cwd);
        }
        if (fWorkingDirectoryStatus != B_OK)
            return fWorkingDirectoryStatus;
        absolute.SetTo(fWorkingDirectory.c_str(), path);
    }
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

    const folder* parent = nullptr;
    if (full == "/") {
        leaf = ".";
        parent = &folder_at("/");
    } else {
        parent = &folder_at(parent_of(full));
        if (parent->resolved != B_OK)
            return parent->resolved;
    }
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    if (parent->looked_at != B_OK)
        return parent->looked_at;
    if (!parent->is_directory)
        return B_NOT_A_DIRECTORY;
    if (status_t status = ref->set_name(leaf.c_str()); status != B_OK)
        return status;
    ref->device = parent->device;
    ref->directory = parent->inode;
    kit::EntryAccess::dir_path(*ref) = parent->real_path;
    // Paths that differ from this one only in a plain leaf after its last slash name entries
    // of the same folder.
    std::string_view given(path);
    size_t slash = given.rfind('/');
    if (leaf == (slash == std::string_view::npos ? given : given.substr(slash + 1))) {
        fLastParent.assign(given.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
        fLast = parent;
        fHaveLast = true;
    }
    return B_OK;
}

} // namespace kit

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
    kit::ref_maker maker;
    return maker.make(path, ref);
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
    if (ref == nullptr || ref->name == nullptr || kit::EntryAccess::dir_path(*ref).empty()) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    // A reference made by resolving a path names an entry of a known folder, whose real path
    // it carries along with the folder's inode: the entry's path is the two joined, and
    // nothing is looked up again. A selection of many entries thus costs no walk along a path
    // per entry. Any other reference (one put together by hand, one whose folder path is not
    // in its real form, one that is to be followed) is resolved in full.
    if (!traverse && ref->directory != 0 && is_real_path_form(kit::EntryAccess::dir_path(*ref)) &&
        is_plain_name(ref->name)) {
        SetToEntryOf(kit::EntryAccess::dir_path(*ref), ref->name);
        return B_OK;
    }
    return SetTo(join(kit::EntryAccess::dir_path(*ref), ref->name).c_str(), traverse);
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
    return SetTo(join(kit::EntryAccess::path(*dir), path).c_str(), traverse);
}

void BEntry::SetToEntryOf(const std::string& folder, const char* name, mode_t listedType)
{
    fPath.assign(folder);
    if (fPath.size() > 1)
        fPath += '/';
    fPath += name;
    fStatus = B_OK;
    fListedType = listedType;
}

void BEntry::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
    fListedType = 0;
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

status_t BEntry::GetFileType(mode_t* type) const
{
    if (fStatus == B_OK && fListedType != 0) {
        *type = fListedType;
        return B_OK;
    }
    return BStatable::GetFileType(type);
}

status_t BEntry::GetStat(struct stat* st) const
{
    if (st == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    return lstat(fPath.c_str(), st) == 0 ? B_OK : kit::status_from_errno(errno);
}
