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
    BFile(const BDirectory* dir, const char* path, uint32 openMode);
    ~BFile() override;

    // openMode: B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE, with B_CREATE_FILE, B_ERASE_FILE,
    // B_FAIL_IF_EXISTS and B_OPEN_AT_END as wanted. Without B_CREATE_FILE a missing file is an
    // error; without B_ERASE_FILE the contents stay. Only a regular file opens: a directory
    // answers B_IS_A_DIRECTORY, anything else (a FIFO, a device, a socket) B_FILE_ERROR, and the
    // open never waits for the other end of a FIFO. A path given with a directory is relative
    // to it (or absolute), and is reached through the directory that was opened.
    //
    // A file opened for writing with B_ERASE_FILE (and not B_FAIL_IF_EXISTS) is erased whole in
    // one step: what is written goes into a new file, which takes the old one's place when Sync
    // is called or else when the file is closed (Unset, another SetTo, the destructor). Until
    // then everybody else reads the old contents; a failed write, Sync or close, and a close
    // while an exception unwinds, leave the old file as it was and the new one nowhere (a Sync
    // after a failed write answers that failure). The new file takes the old one's permission
    // bits (and, where the caller may, its owner); a symbolic link at the name is replaced by
    // it, never written through. A file the caller may not write, or one in a folder the
    // caller may not write, answers B_PERMISSION_DENIED. Where the new file waits meanwhile
    // the kit chooses: without a name where the file system allows, in any case out of the
    // listing of the folder it goes to (docs/storage.md).
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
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
    status_t Sync() override;

private:
    friend class BDirectory;
    // Below the kits' surface, reached by the layer through FileReplacement.h.
    friend struct kit::FileReplacement;
    status_t SetToReplacement(const BDirectory* folder, const char* leaf, bool mustExist,
                              const char* staging);
    status_t SetToReplacement(const char* path, bool mustExist, const char* staging);
    // replace: take the place of an entry that is there; else fail with B_FILE_EXISTS.
    status_t Commit(bool replace = true);
    static void RemoveStaleReplacements(const BDirectory* folder, const char* staging);

    struct Replacement;
    status_t AdoptDescriptor(int fd, uint32 openMode);
    // The replacement of the entry leaf of the folder open at directoryFd, which it takes over:
    // opened as openMode asks (its access, and whether the entry must exist), waiting where
    // staging says, put in place at Sync or close when closing is to do that.
    status_t StartReplacement(int directoryFd, const char* leaf, uint32 openMode,
                              const char* staging, bool commitOnClose);
    // SetTo's work for path, relative to the folder open at at (or AT_FDCWD), and for an open
    // that erases it.
    status_t Open(int at, const char* path, uint32 openMode);
    status_t OpenErased(int at, const char* path, uint32 openMode);
    // Answers result, noting a failure: a replacement that met one never takes its place.
    ssize_t Noted(ssize_t result);
    status_t Fail(status_t status);

    uint32 fMode = 0;
    std::unique_ptr<Replacement> fReplacement; // while a new file waits to take its place
};
