/*
 * Implements sequential reading and writing on top of positioned access, and two streams over
 * memory. BPositionIO's Read and Write take the position, call ReadAt or WriteAt, then Seek
 * forward by what was moved, so the memory streams' ReadAt and WriteAt leave the position alone.
 * Both streams share seek_target and read_memory; BMallocIO grows its own buffer through SetSize,
 * while BMemoryIO refuses writes and resizing. A position may lie past the end, where a read gives
 * 0 bytes.
 */
#include <DataIO.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The position that a Seek asks for, or a negative status when it would lie before the start
// or past what off_t can hold.
off_t seek_target(off_t position, uint32 whence, off_t current, off_t end)
{
    off_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = current;
        break;
    case SEEK_END:
        base = end;
        break;
    default:
        return B_BAD_VALUE;
    }
    off_t target = 0;
    // Only the start is a hard limit: with an end of 10, SEEK_END and -4 give 6, and -11 is
    // refused. Valid targets are never negative, so callers can tell them from a status by sign.
    if (__builtin_add_overflow(base, position, &target) || target < 0)
        return B_BAD_VALUE;
    return target;
}

// Bytes of a buffer of the given length that lie at or after position, at most size.
size_t readable_bytes(off_t position, size_t length, size_t size)
{
    // The position must already be known not to be negative, or the cast would make it huge. With
    // length 10, position 7 and size 8, 3 bytes are left and 3 is the answer.
    if (static_cast<uint64>(position) >= length)
        return 0;
    size_t available = length - static_cast<size_t>(position);
    return size < available ? size : available;
}

// ReadAt of a stream over memory: what lies at position, at most size bytes.
ssize_t read_memory(const char* data, size_t length, off_t position, void* buffer, size_t size)
{
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    size_t count = readable_bytes(position, length, size);
    // An empty stream may have null data, which memcpy must not be given even for zero bytes.
    if (count > 0)
        memcpy(buffer, data + position, count);
    return static_cast<ssize_t>(count);
}

} // namespace

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
    const char* at = static_cast<const char*>(buffer);
    size_t written = 0;
    status_t status = B_OK;
    // A short write is continued: if 60 of 100 bytes were taken, the next call offers the 40 from
    // offset 60. A size of 0 never calls Write and answers B_OK.
    while (written < size) {
        ssize_t result = Write(at + written, size - written);
        // Zero counts as failure too, since a Write that makes no progress would keep this loop
        // running forever.
        if (result <= 0) {
            status = result < 0 ? static_cast<status_t>(result) : B_ERROR;
            break;
        }
        written += static_cast<size_t>(result);
    }
    if (bytesWritten != nullptr)
        *bytesWritten = written;
    return status;
}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
    ssize_t result = ReadAt(Position(), buffer, size);
    if (result > 0)
        Seek(result, SEEK_CUR);
    return result;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
    ssize_t result = WriteAt(Position(), buffer, size);
    if (result > 0)
        Seek(result, SEEK_CUR);
    return result;
}

BMallocIO::BMallocIO() = default;

BMallocIO::~BMallocIO() { free(fData); }

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
    return read_memory(fData, fLength, position, buffer, size);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    // A size beyond ssize_t is refused because it could not be answered as a count.
    if (position < 0 || (buffer == nullptr && size > 0) ||
        size > static_cast<size_t>(std::numeric_limits<ssize_t>::max()))
        return B_BAD_VALUE;
    // Writing nothing past the end does not lengthen the stream.
    if (size == 0)
        return 0;
    uint64 end = 0;
    if (__builtin_add_overflow(static_cast<uint64>(position), size, &end) ||
        end > static_cast<uint64>(std::numeric_limits<off_t>::max()))
        return B_BAD_VALUE;
    // SetSize also zeroes any gap between the old end and position, before the bytes are copied
    // in.
    if (end > fLength) {
        status_t status = SetSize(static_cast<off_t>(end));
        if (status != B_OK)
            return status;
    }
    memcpy(fData + position, buffer, size);
    return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 whence)
{
    off_t target = seek_target(position, whence, fPosition, static_cast<off_t>(fLength));
    if (target >= 0)
        fPosition = target;
    return target;
}

status_t BMallocIO::SetSize(off_t size)
{
    // Half of size_t's range is the limit so that doubling the capacity below cannot wrap around.
    if (size < 0 || static_cast<uint64>(size) > std::numeric_limits<size_t>::max() / 2)
        return B_BAD_VALUE;
    size_t length = static_cast<size_t>(size);
    if (length > fCapacity) {
        // Doubling keeps a stream of many small writes linear overall.
        size_t capacity = fCapacity < 256 ? 256 : fCapacity;
        // From an empty stream, a size of 1000 tries 256 and 512 and settles on 1024.
        while (capacity < length)
            capacity *= 2;
        // A failed realloc keeps the old block, so fData is replaced only after the check and the
        // stream is unchanged when this throws.
        char* grown = static_cast<char*>(realloc(fData, capacity));
        if (grown == nullptr)
            throw std::bad_alloc();
        fData = grown;
        fCapacity = capacity;
    }
    // Whatever a later write or a grown size exposes reads as zero.
    if (length > fLength)
        memset(fData + fLength, 0, length - fLength);
    // Shrinking gives back no memory and does not move the position.
    fLength = length;
    return B_OK;
}

// Null data counts as empty whatever length says, so reads answer 0 bytes.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fData(static_cast<const char*>(data)), fLength(data == nullptr ? 0 : length)
{
}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
    return read_memory(fData, fLength, position, buffer, size);
}

ssize_t BMemoryIO::WriteAt(off_t, const void*, size_t) { return B_NOT_ALLOWED; }

off_t BMemoryIO::Seek(off_t position, uint32 whence)
{
    off_t target = seek_target(position, whence, fPosition, static_cast<off_t>(fLength));
    if (target >= 0)
        fPosition = target;
    return target;
}

status_t BMemoryIO::SetSize(off_t) { return B_NOT_ALLOWED; }
