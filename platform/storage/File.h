// A regular file opened for reading and/or writing.
#pragma once

#include <memory>

#include <DataIO.h>
#include <Node.h>

class BDirectory;

namespace kit {
struct FileReplacement;
}

class BFile : public BNode, public BPositionIO {
public:
    BFile();
    BFile(const char* path, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    ~BFile() override;

    // openMode: B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE, with B_CREATE_FILE, B_ERASE_FILE,
    // B_FAIL_IF_EXISTS and B_OPEN_AT_END as wanted. Without B_CREATE_FILE a missing file is an
    // error; without B_ERASE_FILE the contents stay. Only a regular file opens: a directory
    // answers B_IS_A_DIRECTORY, anything else (a FIFO, a device, a socket) B_FILE_ERROR, and the
    // open never waits for the other end of a FIFO.
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    void Unset();

    bool IsReadable() const;
    bool IsWritable() const;

    // One read each. Writes move the whole buffer: they answer size, or the status of the
    // failure that stopped them (B_DEVICE_FULL, ...), also when part of it was written.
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
    // Below the kits' surface, reached through FileReplacement.h.
    friend struct kit::FileReplacement;
    status_t SetToReplacement(const BDirectory* folder, const char* leaf, bool mustExist,
                              const char* staging);
    status_t SetToReplacement(const char* path, bool mustExist, const char* staging);
    // replace false: only where no entry of that name is (B_FILE_EXISTS otherwise; the new
    // file then waits on, for another try or Unset).
    status_t Commit(bool replace = true);
    static void RemoveStaleReplacements(const BDirectory* folder, const char* staging);

    struct Replacement;
    status_t AdoptDescriptor(int fd, uint32 openMode);
    // SetToReplacement's work for the entry leaf of the folder open at directoryFd, which it
    // takes over.
    status_t StartReplacement(int directoryFd, const char* leaf, bool mustExist,
                              const char* staging);
    status_t Fail(status_t status);

    uint32 fMode = 0;
    std::unique_ptr<Replacement> fReplacement; // while a replacement waits for Commit
};
