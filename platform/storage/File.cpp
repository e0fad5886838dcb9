#include <File.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include <ErrnoStatus.h>
#include <Path.h>

namespace {

constexpr uint32 kAccessMask = 0x3;

template <typename Call> auto retry_interrupted(Call call)
{
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// The open(2) flags for a mode, or -1 when its access part is none of the three.
int open_flags(uint32 openMode)
{
    int flags = O_CLOEXEC;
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

size_t clamp_count(size_t size) { return size > SSIZE_MAX ? SSIZE_MAX : size; }

// Writes all size bytes, a call of write_some(from, count, done) at a time; answers the count
// written, or the error when nothing could be.
template <typename WriteSome>
ssize_t write_all(const char* bytes, size_t size, WriteSome write_some)
{
    size_t done = 0;
    while (done < size) {
        ssize_t count =
            retry_interrupted([&] { return write_some(bytes + done, size - done, done); });
        if (count < 0)
            return done > 0 ? static_cast<ssize_t>(done) : kit::status_from_errno(errno);
        if (count == 0)
            break;
        done += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

BFile::BFile() = default;

BFile::BFile(const char* path, uint32 openMode) { SetTo(path, openMode); }

BFile::BFile(const entry_ref* ref, uint32 openMode) { SetTo(ref, openMode); }

BFile::~BFile() = default;

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    int flags = open_flags(openMode);
    if (path == nullptr || flags < 0) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    int fd = retry_interrupted([&] { return open(path, flags, 0666); });
    status_t status = fd < 0 ? kit::status_from_errno(errno) : B_OK;
    if (status == B_OK) {
        // A directory opens for reading without complaint; it is still no file.
        struct stat st {};
        if (fstat(fd, &st) != 0)
            status = kit::status_from_errno(errno);
        else if (S_ISDIR(st.st_mode))
            status = B_IS_A_DIRECTORY;
        if (status != B_OK)
            close(fd);
    }
    if (status != B_OK) {
        Unset();
        fStatus = status;
        return status;
    }
    return AdoptDescriptor(fd, openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    BPath path(ref);
    if (path.InitCheck() != B_OK) {
        Unset();
        fStatus = path.InitCheck();
        return fStatus;
    }
    return SetTo(path.Path(), openMode);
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
    ssize_t count = retry_interrupted([&] { return read(fFd, buffer, clamp_count(size)); });
    return count < 0 ? kit::status_from_errno(errno) : count;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    return write_all(
        static_cast<const char*>(buffer), clamp_count(size),
        [&](const char* from, size_t count, size_t) { return write(fFd, from, count); });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    ssize_t count =
        retry_interrupted([&] { return pread(fFd, buffer, clamp_count(size), position); });
    return count < 0 ? kit::status_from_errno(errno) : count;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    return write_all(static_cast<const char*>(buffer), clamp_count(size),
                     [&](const char* from, size_t count, size_t done) {
                         return pwrite(fFd, from, count, position + static_cast<off_t>(done));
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
