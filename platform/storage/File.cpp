#include <File.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <ErrnoStatus.h>
#include <Path.h>
#include <Posix.h>

using kit::retry_interrupted;
using kit::UniqueFd;

namespace {

constexpr uint32 kAccessMask = 0x3;

// The open(2) flags for a mode, or -1 when its access part is none of the three.
int open_flags(uint32 openMode)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer or a reader; a regular file does
    // not notice the flag.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (openMode & kAccessMask) {
    case B_READ_ONLY:
        flags |= O_RDONLY;
        break;
    case B_WRITE_ONLY:
        flags |= O_WRONLY;
        break;
    case B_READ_WRITE:
        flags |= O_RDWR;
        break;
    default:
        return -1;
    }
    if (openMode & B_CREATE_FILE)
        flags |= O_CREAT;
    if (openMode & B_ERASE_FILE)
        flags |= O_TRUNC;
    if (openMode & B_FAIL_IF_EXISTS)
        flags |= O_EXCL;
    if (openMode & B_OPEN_AT_END)
        flags |= O_APPEND;
    return flags;
}

// Why an object of that kind is no file to open; B_OK for a regular file.
status_t refusal_of(mode_t mode)
{
    if (S_ISREG(mode))
        return B_OK;
    return S_ISDIR(mode) ? B_IS_A_DIRECTORY : B_FILE_ERROR;
}

ssize_t status_or_count(ssize_t result)
{
    return result < 0 ? kit::status_from_errno(errno) : result;
}

// A name for a new file in a directory, unlikely to be taken: one that is taken is simply
// tried again with the next.
std::string staged_name(const std::string& leaf)
{
    static std::atomic<unsigned> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    char tail[64];
    snprintf(tail, sizeof tail, ".new-%x-%x-%llx", static_cast<unsigned>(getpid()),
             counter.fetch_add(1), static_cast<unsigned long long>(now) & 0xffffffffULL);
    // Short enough for any file system, whatever the leaf's length.
    return "." + leaf.substr(0, 160) + tail;
}

constexpr int kNameAttempts = 100;

} // namespace

// What a replacement needs until Commit: the entry it replaces, and where the new file waits.
struct BFile::Replacement {
    UniqueFd directory; // holds the entry to replace
    std::string leaf;
    UniqueFd staging;       // holds the new file until Commit
    std::string stagedName; // the new file's name there, once it has one

    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement()
    {
        if (!stagedName.empty())
            unlinkat(staging.Get(), stagedName.c_str(), 0);
    }
};

namespace {

// Makes the new, empty file in dir: without a name where the file system allows, else under a
// fresh name (recorded in *name, so that it can go again).
status_t make_staged_file(int dir, const std::string& leaf, UniqueFd* fd, std::string* name)
{
    name->clear();
    fd->Reset(retry_interrupted(
        [&] { return openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); }));
    if (fd->IsValid())
        return B_OK;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return kit::status_from_errno(errno);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = staged_name(leaf);
        fd->Reset(retry_interrupted([&] {
            return openat(dir, candidate.c_str(),
                          O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
        }));
        if (fd->IsValid()) {
            *name = std::move(candidate);
            return B_OK;
        }
        if (errno != EEXIST)
            return kit::status_from_errno(errno);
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

} // namespace

BFile::BFile() = default;

BFile::BFile(const char* path, uint32 openMode) { SetTo(path, openMode); }

BFile::BFile(const entry_ref* ref, uint32 openMode) { SetTo(ref, openMode); }

BFile::~BFile() = default;

status_t BFile::Fail(status_t status)
{
    Unset();
    fStatus = status;
    return status;
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    int flags = open_flags(openMode);
    if (path == nullptr || flags < 0)
        return Fail(B_BAD_VALUE);
    UniqueFd fd(retry_interrupted([&] { return open(path, flags, 0666); }));
    if (!fd.IsValid())
        return Fail(kit::status_from_errno(errno));
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        return Fail(kit::status_from_errno(errno));
    if (status_t refused = refusal_of(st.st_mode); refused != B_OK)
        return Fail(refused);
    return AdoptDescriptor(fd.Release(), openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    return SetTo(BPath(ref).Path(), openMode);
}

void BFile::Unset()
{
    fReplacement.reset();
    fMode = 0;
    BNode::Unset();
}

status_t BFile::SetToReplacement(const char* path, bool mustExist, const char* staging)
{
    if (path == nullptr || *path == '\0')
        return Fail(B_BAD_VALUE);
    BPath target(path);
    BPath parent;
    if (target.InitCheck() != B_OK)
        return Fail(target.InitCheck());
    std::string leaf = target.Leaf();
    if (leaf.empty() || leaf == "." || leaf == ".." || target.GetParent(&parent) != B_OK)
        return Fail(B_BAD_VALUE);

    auto replacement = std::make_unique<Replacement>();
    replacement->leaf = leaf;
    replacement->directory.Reset(
        retry_interrupted([&] { return open(parent.Path(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (!replacement->directory.IsValid())
        return Fail(kit::status_from_errno(errno));
    const int directory = replacement->directory.Get();

    // The entry itself, not what a link names.
    struct stat old {};
    bool keep = false;
    if (fstatat(directory, leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(old.st_mode)) {
            // As writing the file in place would: a file the caller may not write is refused.
            if (faccessat(directory, leaf.c_str(), W_OK, AT_EACCESS) != 0)
                return Fail(kit::status_from_errno(errno));
            keep = true;
        } else if (!S_ISLNK(old.st_mode)) {
            return Fail(refusal_of(old.st_mode));
        }
    } else if (errno != ENOENT) {
        return Fail(kit::status_from_errno(errno));
    } else if (mustExist) {
        return Fail(B_ENTRY_NOT_FOUND);
    }

    // The staging directory serves only on the file system of the entry: a rename cannot cross.
    UniqueFd fd;
    status_t status = B_ERROR;
    if (staging != nullptr) {
        UniqueFd stage(
            retry_interrupted([&] { return open(staging, O_PATH | O_DIRECTORY | O_CLOEXEC); }));
        struct stat there {};
        struct stat here {};
        if (stage.IsValid() && fstat(stage.Get(), &there) == 0 && fstat(directory, &here) == 0 &&
            there.st_dev == here.st_dev) {
            status = make_staged_file(stage.Get(), leaf, &fd, &replacement->stagedName);
            if (status == B_OK)
                replacement->staging = std::move(stage);
        }
    }
    if (status != B_OK) {
        status = make_staged_file(directory, leaf, &fd, &replacement->stagedName);
        if (status != B_OK)
            return Fail(status);
        replacement->staging.Reset(fcntl(directory, F_DUPFD_CLOEXEC, 0));
        if (!replacement->staging.IsValid()) {
            status = kit::status_from_errno(errno);
            if (!replacement->stagedName.empty())
                unlinkat(directory, replacement->stagedName.c_str(), 0);
            return Fail(status);
        }
    }

    if (keep) {
        // The old file's owner, where the caller may give it (as a privileged caller may);
        // otherwise the new file stays the caller's, which is no failure.
        if (old.st_uid != geteuid() || old.st_gid != getegid()) {
            int given = fchown(fd.Get(), old.st_uid, old.st_gid);
            (void)given;
        }
        fchmod(fd.Get(), old.st_mode & 07777);
    }

    if ((status = AdoptDescriptor(fd.Release(), B_WRITE_ONLY)) != B_OK)
        return status;
    fReplacement = std::move(replacement);
    return B_OK;
}

status_t BFile::Commit()
{
    if (fReplacement == nullptr || fFd < 0)
        return B_NO_INIT;
    Replacement& r = *fReplacement;
    // On the disk before it has a name: after a crash the entry holds the old contents or the
    // new, never an empty file.
    if (retry_interrupted([&] { return fsync(fFd); }) != 0)
        return kit::status_from_errno(errno);
    if (r.stagedName.empty()) {
        if (status_t status = name_staged_file(fFd, r.staging.Get(), r.leaf, &r.stagedName);
            status != B_OK)
            return status;
    }
    if (renameat(r.staging.Get(), r.stagedName.c_str(), r.directory.Get(), r.leaf.c_str()) != 0)
        return kit::status_from_errno(errno);
    r.stagedName.clear();
    // The rename itself reaches the disk with the directory.
    UniqueFd directory(retry_interrupted(
        [&] { return openat(r.directory.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (directory.IsValid())
        fsync(directory.Get());
    fReplacement.reset();
    return B_OK;
}

status_t BFile::AdoptDescriptor(int fd, uint32 openMode)
{
    Unset();
    if (fd < 0) {
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    fFd = fd;
    fMode = openMode;
    fStatus = B_OK;
    return B_OK;
}

bool BFile::IsReadable() const
{
    uint32 access = fMode & kAccessMask;
    return fFd >= 0 && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
    uint32 access = fMode & kAccessMask;
    return fFd >= 0 && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size)
{
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    return status_or_count(
        retry_interrupted([&] { return read(fFd, buffer, kit::clamp_count(size)); }));
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    return kit::write_all(fFd, buffer, size);
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    return status_or_count(
        retry_interrupted([&] { return pread(fFd, buffer, kit::clamp_count(size), position); }));
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    return kit::write_all(buffer, size, [&](const char* from, size_t count, size_t done) {
        return status_or_count(retry_interrupted(
            [&] { return pwrite(fFd, from, count, position + static_cast<off_t>(done)); }));
    });
}

off_t BFile::Seek(off_t position, uint32 whence)
{
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    off_t result = lseek(fFd, position, static_cast<int>(whence));
    return result < 0 ? kit::status_from_errno(errno) : result;
}

off_t BFile::Position() const
{
    if (fFd < 0)
        return B_NO_INIT;
    off_t result = lseek(fFd, 0, SEEK_CUR);
    return result < 0 ? kit::status_from_errno(errno) : result;
}

status_t BFile::SetSize(off_t size)
{
    if (size < 0)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    int result = retry_interrupted([&] { return ftruncate(fFd, size); });
    return result == 0 ? B_OK : kit::status_from_errno(errno);
}
