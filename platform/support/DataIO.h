// Byte streams: BDataIO reads and writes in sequence, BPositionIO adds a position.
// Read and Write answer the number of bytes moved, or a negative status.
#pragma once

#include <SupportDefs.h>

class BDataIO {
public:
    virtual ~BDataIO() = default;
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    virtual ssize_t Write(const void* buffer, size_t size) = 0;

    // Calls Write until all size bytes are written. Answers B_OK, the negative status of the
    // Write that failed, or B_ERROR when a Write wrote nothing; *bytesWritten (when given) is
    // what was written either way.
    status_t WriteExactly(const void* buffer, size_t size, size_t* bytesWritten = nullptr);
};

class BPositionIO : public BDataIO {
public:
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
    // whence is SEEK_SET, SEEK_CUR or SEEK_END; answers the new position or a status.
    virtual off_t Seek(off_t position, uint32 whence) = 0;
    virtual off_t Position() const = 0;
    virtual status_t SetSize(off_t size) = 0;
};

// A stream over memory that the object owns; it grows as it is written.
class BMallocIO : public BPositionIO {
public:
    BMallocIO();
    ~BMallocIO() override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 whence) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;
    const void* Buffer() const { return fData; }
    size_t BufferLength() const { return fLength; }

private:
    BMallocIO(const BMallocIO&) = delete;
    BMallocIO& operator=(const BMallocIO&) = delete;
    char* fData = nullptr;
    size_t fLength = 0;
    size_t fCapacity = 0;
    off_t fPosition = 0;
};

// A read-only stream over memory that the caller keeps alive.
class BMemoryIO : public BPositionIO {
public:
    BMemoryIO(const void* data, size_t length);
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 whence) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;

private:
    const char* fData;
    size_t fLength;
    off_t fPosition = 0;
};
