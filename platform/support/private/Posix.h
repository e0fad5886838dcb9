// Small helpers for the layer's POSIX calls: a descriptor that closes itself, a call repeated
// while a signal interrupts it, and the one loop that moves a whole buffer through calls that
// may move only part of it, for reads and writes.
#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

#include <ErrnoStatus.h>

namespace kit {

// Calls call() again for as long as it fails with EINTR; answers its last result.
template <typename Call> auto retry_interrupted(Call call)
{
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// Owns one descriptor and closes it when it goes; -1 for none.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fFd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fFd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fFd; }
    bool IsValid() const { return fFd >= 0; }
    // Closes the descriptor held, if any, and takes fd.
    void Reset(int fd = -1)
    {
        if (fFd >= 0)
            close(fFd);
        fFd = fd;
    }
    // Gives the descriptor up without closing it.
    int Release()
    {
        int fd = fFd;
        fFd = -1;
        return fd;
    }

private:
    int fFd;
};

// The most one read or write can be asked to move.
inline size_t clamp_count(size_t size) { return size > SSIZE_MAX ? SSIZE_MAX : size; }

// Moves all size bytes through move_some(at, count, done), which moves up to count bytes at at
// (done bytes are moved already) and answers how many it moved, 0 when it can move no more (the
// end of a file), or a negative status. Answers the count moved, which is less than size only
// at such an end, or the status of a failure, also of one after part of the bytes had moved:
// the caller learns why the rest did not go.
template <typename Byte, typename MoveSome>
ssize_t move_all(Byte* bytes, size_t size, MoveSome move_some)
{
    size = clamp_count(size);
    size_t done = 0;
    while (done < size) {
        ssize_t count = move_some(bytes + done, size - done, done);
        if (count < 0)
            return count;
        if (count == 0)
            break;
        done += static_cast<size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

// A whole buffer written to any kind of sink: write_some(from, count, done) as for move_all.
template <typename WriteSome>
ssize_t write_all(const void* buffer, size_t size, WriteSome write_some)
{
    return move_all(static_cast<const char*>(buffer), size, write_some);
}

// Reads all size bytes from fd at offset, or from its position: answers the count read, less
// than size only at the end of the file, or the status of the failure that stopped it (errno
// tells it too).
inline ssize_t read_all_at(int fd, off_t offset, void* buffer, size_t size)
{
    return move_all(static_cast<char*>(buffer), size,
                    [fd, offset](char* to, size_t count, size_t done) -> ssize_t {
                        ssize_t got = retry_interrupted([&] {
                            return pread(fd, to, count, offset + static_cast<off_t>(done));
                        });
                        return got < 0 ? status_from_errno(errno) : got;
                    });
}
inline ssize_t read_all(int fd, void* buffer, size_t size)
{
    return move_all(static_cast<char*>(buffer), size, [fd](char* to, size_t count, size_t) {
        ssize_t got = retry_interrupted([&] { return read(fd, to, count); });
        return got < 0 ? static_cast<ssize_t>(status_from_errno(errno)) : got;
    });
}

// Writes all size bytes to fd; answers size, or the status of the failure that stopped it.
inline ssize_t write_all(int fd, const void* buffer, size_t size)
{
    return write_all(buffer, size, [fd](const char* from, size_t count, size_t) -> ssize_t {
        ssize_t written = retry_interrupted([&] { return write(fd, from, count); });
        return written < 0 ? status_from_errno(errno) : written;
    });
}

} // namespace kit
