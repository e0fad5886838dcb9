// Replacing a file's whole contents in one step (a file opened to be erased; and
// BFile::SetToReplacement, Commit, as FileReplacement.h offers them) and removing what stores
// that died on the way left behind (BFile::RemoveStaleReplacements).
#include <File.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

#include <Directory.h>
#include <ErrnoStatus.h>
#include <FileReplacement.h>
#include <MountPlace.h>
#include <Path.h>
#include <Replacement.h>

using kit::retry_interrupted;
using kit::UniqueFd;

namespace kit {

void (*replacement_probe)(const char* step) = nullptr;

} // namespace kit

namespace {

constexpr int kNameAttempts = 100;
constexpr std::string_view kStagedTag = ".new-";

void probe(const char* step)
{
    if (kit::replacement_probe != nullptr)
        kit::replacement_probe(step);
}

// A name for a new file in a directory, unlikely to be taken: one that is taken is simply
// tried again with the next. It is hidden, and is_staged_name knows it again.
std::string staged_name(const std::string& leaf)
{
    static std::atomic<unsigned> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char tail[64];
    snprintf(tail, sizeof tail, "%.*s%x-%x-%llx", static_cast<int>(kStagedTag.size()),
             kStagedTag.data(), static_cast<unsigned>(getpid()), counter.fetch_add(1),
             static_cast<unsigned long long>(now) & 0xffffffffULL);
    // Short enough for any file system, whatever the leaf's length.
    return "." + leaf.substr(0, 160) + tail;
}

// Whether name has the form staged_name gives: a dot, a leaf, ".new-" and three hexadecimal
// numbers joined by "-".
bool is_staged_name(std::string_view name)
{
    size_t at = name.rfind(kStagedTag);
    if (name.empty() || name[0] != '.' || at == std::string_view::npos || at == 0)
        return false;
    int numbers = 0;
    bool digits = false;
    for (char c : name.substr(at + kStagedTag.size())) {
        if (isxdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '-' && digits) {
            ++numbers;
            digits = false;
        } else {
            return false;
        }
    }
    return digits && numbers == 2;
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name in dir still names the file open at fd.
bool still_named(int fd, int dir, const std::string& name)
{
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_file(open, named);
}

// The writer's lock on its new file, held until the descriptor closes. A file system without
// such locks leaves the file unlocked, which only keeps a cleaner from removing it.
void lock_staged(int fd)
{
    retry_interrupted([&] { return flock(fd, LOCK_EX); });
}

// Makes the new, empty file in dir for access (O_WRONLY or O_RDWR), without a name, locked.
// B_UNSUPPORTED where the file system makes no file without a name.
status_t make_unnamed_file(int dir, int access, UniqueFd* fd)
{
    fd->Reset(
        retry_interrupted([&] { return openat(dir, ".", O_TMPFILE | access | O_CLOEXEC, 0666); }));
    if (fd->IsValid()) {
        lock_staged(fd->Get());
        return B_OK;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return kit::status_from_errno(errno);
    return B_UNSUPPORTED;
}

// The same under a fresh name in dir (recorded in *name, so that it can go again).
status_t make_named_file(int dir, const std::string& leaf, int access, UniqueFd* fd,
                         std::string* name)
{
    name->clear();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = staged_name(leaf);
        fd->Reset(retry_interrupted([&] {
            return openat(dir, candidate.c_str(),
                          O_CREAT | O_EXCL | access | O_CLOEXEC | O_NOFOLLOW, 0666);
        }));
        if (!fd->IsValid()) {
            if (errno != EEXIST)
                return kit::status_from_errno(errno);
            continue;
        }
        // A cleaner may have taken the unlocked file for a dead store's and removed it before
        // the lock was ours: then it is made again under another name.
        lock_staged(fd->Get());
        if (still_named(fd->Get(), dir, candidate)) {
            *name = std::move(candidate);
            return B_OK;
        }
    }
    return B_FILE_EXISTS;
}

// Gives a file that has no name yet one in dir.
status_t name_staged_file(int fd, int dir, const std::string& leaf, std::string* name)
{
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = staged_name(leaf);
        int result = linkat(AT_FDCWD, self.c_str(), dir, candidate.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, linking the descriptor itself still works for a privileged caller.
        if (result != 0 && errno == ENOENT)
            result = linkat(fd, "", dir, candidate.c_str(), AT_EMPTY_PATH);
        if (result == 0) {
            *name = std::move(candidate);
            return B_OK;
        }
        if (errno != EEXIST)
            return kit::status_from_errno(errno);
    }
    return B_FILE_EXISTS;
}

// Moves the staged file name of staging to leaf of directory only where no entry of that name
// is: in one step, or where the file system cannot rename so, by a link (which fails on an
// existing entry just the same) and the staged name's removal. Answers the rename's errno, 0 on
// success.
int place_new(int staging, const std::string& name, int directory, const std::string& leaf)
{
    if (renameat2(staging, name.c_str(), directory, leaf.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (linkat(staging, name.c_str(), directory, leaf.c_str(), 0) != 0)
        return errno;
    unlinkat(staging, name.c_str(), 0);
    return 0;
}

// Removes the staged files in dir whose lock is free: their store ended without a Commit (the
// program died on the way). Anything else in dir is left alone.
void remove_stale(int dir)
{
    UniqueFd listed(
        retry_interrupted([&] { return openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!listed.IsValid())
        return;
    DIR* listing = fdopendir(listed.Get());
    if (listing == nullptr)
        return;
    listed.Release();
    while (dirent* found = readdir(listing)) {
        if (!is_staged_name(found->d_name))
            continue;
        UniqueFd fd;
        for (int access : {O_RDONLY, O_WRONLY}) {
            fd.Reset(retry_interrupted([&] {
                return openat(dir, found->d_name,
                              access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            }));
            if (fd.IsValid() || errno != EACCES)
                break;
        }
        struct stat st {};
        if (!fd.IsValid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && still_named(fd.Get(), dir, found->d_name))
            unlinkat(dir, found->d_name, 0);
    }
    closedir(listing);
}

// A descriptor on the folder at name in dir when it is a real folder (no link) reached through
// the mount of dir: a rename cannot cross mounts, not even two of one file system. -1
// otherwise.
int open_on_same_mount(int dir, const char* name)
{
    UniqueFd folder(retry_interrupted(
        [&] { return openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    kit::MountPlace there;
    kit::MountPlace here;
    if (!folder.IsValid() || !kit::mount_place(folder.Get(), "", &there) ||
        !kit::mount_place(dir, "", &here) || there != here)
        return -1;
    return folder.Release();
}

// The folder where the new file of an entry in dir waits. Without staging, dir itself. With
// it, dir is a listed folder and the file waits in dir's subfolder staging (made when missing,
// and named in *folder so that it can go once it is empty), which a listing of its files
// skips; in dir itself only where that cannot serve (a file or link of that name).
UniqueFd open_staging(int dir, const char* staging, std::string* folder)
{
    folder->clear();
    // Another store that ends, or a cleaner, may remove the subfolder between its making and
    // its opening: it is made again.
    for (int attempt = 0; staging != nullptr && attempt < kNameAttempts; ++attempt) {
        if (mkdirat(dir, staging, 0700) != 0 && errno != EEXIST)
            break;
        UniqueFd below(open_on_same_mount(dir, staging));
        if (below.IsValid()) {
            *folder = staging;
            return below;
        }
        struct stat st {};
        if (fstatat(dir, staging, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            break;
    }
    return UniqueFd(fcntl(dir, F_DUPFD_CLOEXEC, 0));
}

// Whether the folder open at dir has been removed meanwhile: nothing can be made in it any more.
bool is_removed(int dir)
{
    struct stat st {};
    return fstat(dir, &st) == 0 && st.st_nlink == 0;
}

// Removes the staging subfolder folder of dir if nothing is left in it; one in use stays.
void remove_if_empty(int dir, const std::string& folder)
{
    if (!folder.empty())
        unlinkat(dir, folder.c_str(), AT_REMOVEDIR);
}

// Removes what dead stores of dir's entries left where they waited with that staging (dir
// itself, or its subfolder staging, which goes too once it is empty). Nothing is made.
void remove_stale_of(int dir, const char* staging)
{
    if (staging == nullptr) {
        remove_stale(dir);
        return;
    }
    UniqueFd stage(open_on_same_mount(dir, staging));
    if (stage.IsValid()) {
        remove_stale(stage.Get());
        remove_if_empty(dir, staging);
    }
}

bool is_plain_leaf(const char* leaf)
{
    return leaf != nullptr && *leaf != '\0' && strchr(leaf, '/') == nullptr &&
           strcmp(leaf, ".") != 0 && strcmp(leaf, "..") != 0;
}

// The open mode of a replacement that the layer starts itself: for writing, and making the entry
// unless it must be there.
uint32 replacement_mode(bool mustExist) { return B_WRITE_ONLY | (mustExist ? 0 : B_CREATE_FILE); }

// A descriptor on the folder a BDirectory holds, or -1.
int duplicate_folder(int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// Looks at the entry leaf of dir that a new file is to replace: the entry itself, not what a
// link names. A regular file the caller may write is one whose permission bits and owner the new
// file takes (*keep, with *old); a link or a missing entry (unless mustExist) is replaced
// as it is; anything else answers why not.
status_t look_at_entry(int dir, const char* leaf, bool mustExist, struct stat* old, bool* keep)
{
    // After a look that failed: an entry that is not there is no failure unless it must be.
    auto failed_look = [mustExist] {
        return errno != ENOENT ? kit::status_from_errno(errno)
               : mustExist     ? B_ENTRY_NOT_FOUND
                               : B_OK;
    };
    *keep = false;
    if (fstatat(dir, leaf, old, AT_SYMLINK_NOFOLLOW) != 0)
        return failed_look();
    probe("looked");
    if (S_ISLNK(old->st_mode))
        return B_OK;
    if (!S_ISREG(old->st_mode))
        return kit::refusal_of(old->st_mode);
    // As writing the file in place would: a file the caller may not write is refused. One that
    // is gone by now (removed meanwhile) is simply no longer there.
    if (faccessat(dir, leaf, W_OK, AT_EACCESS) != 0)
        return failed_look();
    *keep = true;
    return B_OK;
}

} // namespace

BFile::Replacement::~Replacement()
{
    if (!stagedName.empty())
        unlinkat(staging.Get(), stagedName.c_str(), 0);
    remove_if_empty(directory.Get(), stagingFolder);
}

status_t BFile::SetToReplacement(const char* path, bool mustExist, const char* staging)
{
    if (path == nullptr || *path == '\0')
        return Fail(B_BAD_VALUE);
    BPath target(path);
    BPath parent;
    if (target.InitCheck() != B_OK)
        return Fail(target.InitCheck());
    if (!is_plain_leaf(target.Leaf()) || target.GetParent(&parent) != B_OK)
        return Fail(B_BAD_VALUE);
    int directory =
        retry_interrupted([&] { return open(parent.Path(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (directory < 0)
        return Fail(kit::status_from_errno(errno));
    return StartReplacement(directory, target.Leaf(), replacement_mode(mustExist), staging, false);
}

status_t BFile::SetToReplacement(const BDirectory* folder, const char* leaf, bool mustExist,
                                 const char* staging)
{
    if (folder == nullptr || folder->InitCheck() != B_OK)
        return Fail(B_NO_INIT);
    if (!is_plain_leaf(leaf))
        return Fail(B_BAD_VALUE);
    int directory = duplicate_folder(folder->fFd);
    if (directory < 0)
        return Fail(kit::status_from_errno(errno));
    return StartReplacement(directory, leaf, replacement_mode(mustExist), staging, false);
}

status_t BFile::OpenErased(int at, const char* path, uint32 openMode)
{
    const char* slash = strrchr(path, '/');
    const char* leaf = slash == nullptr ? path : slash + 1;
    if (!is_plain_leaf(leaf))
        return Fail(B_BAD_VALUE);
    std::string folder = slash == nullptr ? "."
                         : slash == path  ? "/"
                                          : std::string(path, static_cast<size_t>(slash - path));
    int directory = retry_interrupted(
        [&] { return openat(at, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (directory < 0)
        return Fail(kit::status_from_errno(errno));
    // The kits' own choice of where the new file waits: the folder may be listed.
    return StartReplacement(directory, leaf, openMode, kit::kStagingFolder, true);
}

status_t BFile::StartReplacement(int directoryFd, const char* leaf, uint32 openMode,
                                 const char* staging, bool commitOnClose)
{
    auto replacement = std::make_unique<Replacement>();
    replacement->directory.Reset(directoryFd);
    replacement->leaf = leaf;
    replacement->wanted = staging != nullptr ? staging : "";
    replacement->commitOnClose = commitOnClose;
    replacement->unwinding = std::uncaught_exceptions();
    const int directory = directoryFd;

    struct stat old {};
    bool keep = false;
    bool mustExist = (openMode & B_CREATE_FILE) == 0;
    if (status_t status = look_at_entry(directory, leaf, mustExist, &old, &keep); status != B_OK)
        return Fail(status);

    // The new file has no name where the file system allows, and so waits nowhere; elsewhere
    // it is made with one where the staging says.
    int access = (openMode & (B_WRITE_ONLY | B_READ_WRITE)) == B_READ_WRITE ? O_RDWR : O_WRONLY;
    remove_stale_of(directory, staging);
    UniqueFd fd;
    status_t made = make_unnamed_file(directory, access, &fd);
    for (int attempt = 0; made == B_UNSUPPORTED && attempt < kNameAttempts; ++attempt) {
        replacement->staging = open_staging(directory, staging, &replacement->stagingFolder);
        if (!replacement->staging.IsValid())
            return Fail(kit::status_from_errno(errno));
        made = make_named_file(replacement->staging.Get(), leaf, access, &fd,
                               &replacement->stagedName);
        // A staging subfolder that another store emptied and removed meanwhile is made again.
        if (made != B_OK && !replacement->stagingFolder.empty() &&
            is_removed(replacement->staging.Get()))
            made = B_UNSUPPORTED;
    }
    if (made != B_OK)
        return Fail(made);

    if (keep) {
        // The old file's owner, where the caller may give it (as a privileged caller may);
        // otherwise the new file stays the caller's, which is no failure.
        if (old.st_uid != geteuid() || old.st_gid != getegid()) {
            int given = fchown(fd.Get(), old.st_uid, old.st_gid);
            (void)given;
        }
        fchmod(fd.Get(), old.st_mode & 07777);
    }
    if ((openMode & B_OPEN_AT_END) != 0)
        fcntl(fd.Get(), F_SETFL, O_APPEND);

    if (status_t status = AdoptDescriptor(fd.Release(), openMode); status != B_OK)
        return status;
    fReplacement = std::move(replacement);
    return B_OK;
}

status_t BFile::Commit(bool replace)
{
    if (fReplacement == nullptr || fFd < 0)
        return B_NO_INIT;
    Replacement& r = *fReplacement;
    // A file that met a failed write does not hold what its writer meant: it answers that
    // failure, also to a writer that did not look at it, and stays out of place.
    if (r.failure != B_OK)
        return r.failure;
    // On the disk before it has a name: after a crash the entry holds the old contents or the
    // new, never an empty file.
    if (retry_interrupted([&] { return fsync(fFd); }) != 0)
        return kit::status_from_errno(errno);
    probe("synced");
    if (r.stagedName.empty()) {
        // Named where it waits for the one step that is the rename. A staging subfolder that
        // another store emptied and removed meanwhile is made again.
        status_t named = B_ERROR;
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            if (!r.staging.IsValid() || is_removed(r.staging.Get())) {
                r.staging =
                    open_staging(r.directory.Get(), r.wanted.empty() ? nullptr : r.wanted.c_str(),
                                 &r.stagingFolder);
                if (!r.staging.IsValid())
                    return kit::status_from_errno(errno);
            }
            named = name_staged_file(fFd, r.staging.Get(), r.leaf, &r.stagedName);
            if (named == B_OK || r.stagingFolder.empty() || !is_removed(r.staging.Get()))
                break;
        }
        if (named != B_OK)
            return named;
    }
    probe("named");
    if (!replace) {
        if (int error = place_new(r.staging.Get(), r.stagedName, r.directory.Get(), r.leaf);
            error != 0)
            return error == EEXIST ? B_FILE_EXISTS : kit::status_from_errno(error);
    } else if (renameat(r.staging.Get(), r.stagedName.c_str(), r.directory.Get(), r.leaf.c_str()) !=
               0) {
        return kit::status_from_errno(errno);
    }
    r.stagedName.clear();
    // The rename itself reaches the disk with the directory.
    UniqueFd directory(retry_interrupted(
        [&] { return openat(r.directory.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (directory.IsValid())
        fsync(directory.Get());
    fReplacement.reset();
    return B_OK;
}

void BFile::RemoveStaleReplacements(const BDirectory* folder, const char* staging)
{
    if (folder == nullptr || folder->InitCheck() != B_OK)
        return;
    UniqueFd directory(duplicate_folder(folder->fFd));
    if (directory.IsValid())
        remove_stale_of(directory.Get(), staging);
}
