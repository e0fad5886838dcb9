// A regular file opened for reading and/or writing.
#pragma once

#include <DataIO.h>
#include <Node.h>

class BFile : public BNode, public BPositionIO {
public:
    BFile();
    BFile(const char* path, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    ~BFile() override;

    // openMode: B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE, with B_CREATE_FILE, B_ERASE_FILE,
    // B_FAIL_IF_EXISTS and B_OPEN_AT_END as wanted. Without B_CREATE_FILE a missing file is an
    // error; without B_ERASE_FILE the contents stay.
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);

    bool IsReadable() const;
    bool IsWritable() const;

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 whence) override;
    off_t Position() const override;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const { return BStatable::GetSize(size); }

private:
    friend class BDirectory;
    status_t AdoptDescriptor(int fd, uint32 openMode);
    uint32 fMode = 0;
};
