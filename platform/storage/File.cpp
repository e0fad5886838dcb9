#include <File.h>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Directory.h>
#include <ErrnoStatus.h>
#include <Path.h>
#include <Posix.h>
#include <Replacement.h>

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

ssize_t status_or_count(ssize_t result)
{
    return result < 0 ? kit::status_from_errno(errno) : result;
}

// Whether an open of that mode erases the file, which is done by replacing it whole.
bool erases(uint32 openMode)
{
    return (openMode & B_ERASE_FILE) != 0 && (openMode & B_FAIL_IF_EXISTS) == 0 &&
           (openMode & kAccessMask) != B_READ_ONLY;
}

} // namespace

BFile::BFile() = default;

BFile::BFile(const char* path, uint32 openMode) { SetTo(path, openMode); }

BFile::BFile(const entry_ref* ref, uint32 openMode) { SetTo(ref, openMode); }

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode)
{
    SetTo(dir, path, openMode);
}

BFile::~BFile() { Unset(); }

status_t BFile::Fail(status_t status)
{
    Unset();
    fStatus = status;
    return status;
}

status_t BFile::SetTo(const char* path, uint32 openMode) { return Open(AT_FDCWD, path, openMode); }

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    return SetTo(BPath(ref).Path(), openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
    if (dir == nullptr)
        return Fail(B_BAD_VALUE);
    if (dir->InitCheck() != B_OK)
        return Fail(B_NO_INIT);
    return Open(dir->fFd, path, openMode);
}

status_t BFile::Open(int at, const char* path, uint32 openMode)
{
    int flags = open_flags(openMode);
    if (path == nullptr || flags < 0)
        return Fail(B_BAD_VALUE);
    if (erases(openMode))
        return OpenErased(at, path, openMode);
    UniqueFd fd(retry_interrupted([&] { return openat(at, path, flags, 0666); }));
    if (!fd.IsValid())
        return Fail(kit::status_from_errno(errno));
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0)
        return Fail(kit::status_from_errno(errno));
    if (status_t refused = kit::refusal_of(st.st_mode); refused != B_OK)
        return Fail(refused);
    return AdoptDescriptor(fd.Release(), openMode);
}

void BFile::Unset()
{
    // Closing a file opened to be erased puts the new one in place, unless something failed
    // on the way or the close comes from an exception unwinding past the writer.
    if (fReplacement != nullptr && fReplacement->commitOnClose && fReplacement->failure == B_OK &&
        std::uncaught_exceptions() <= fReplacement->unwinding)
        Commit();
    fReplacement.reset();
    fMode = 0;
    BNode::Unset();
}

status_t BFile::Sync()
{
    if (fReplacement == nullptr)
        return BNode::Sync();
    status_t status = Commit();
    if (status != B_OK && fReplacement != nullptr)
        fReplacement->failure = status;
    return status;
}

ssize_t BFile::Noted(ssize_t result)
{
    if (result < 0 && fReplacement != nullptr && fReplacement->failure == B_OK)
        fReplacement->failure = static_cast<status_t>(result);
    return result;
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
    return Noted(kit::write_all(fFd, buffer, size));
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
    return Noted(kit::write_all(buffer, size, [&](const char* from, size_t count, size_t done) {
        return status_or_count(retry_interrupted(
            [&] { return pwrite(fFd, from, count, position + static_cast<off_t>(done)); }));
    }));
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
    return static_cast<status_t>(Noted(result == 0 ? B_OK : kit::status_from_errno(errno)));
}
