// A regular file opened for reading and/or writing.
#pragma once

#include <memory>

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
    // error; without B_ERASE_FILE the contents stay. Only a regular file opens: a directory
    // answers B_IS_A_DIRECTORY, anything else (a FIFO, a device, a socket) B_FILE_ERROR, and the
    // open never waits for the other end of a FIFO.
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    void Unset();

    // Below the kits' surface: replacing a file's whole contents in one step. SetToReplacement
    // opens a new, empty file for writing, which nobody sees yet; Commit puts it in the place
    // of the entry at path with one rename, so that a reader finds either the old contents or
    // the new, never a mix. Without a successful Commit (Unset, destruction, a failed write) the
    // entry stays as it was and the new file leaves nothing behind.
    //
    // The entry may be a regular file the caller can write (its permission bits, and where
    // allowed its owner, carry over), a symbolic link (the link itself is replaced, never what
    // it names; the new file gets the usual permissions, 0666 less the umask) or, unless
    // mustExist, missing (B_ENTRY_NOT_FOUND otherwise). A directory answers B_IS_A_DIRECTORY,
    // anything else B_FILE_ERROR, a file that may not be written B_PERMISSION_DENIED.
    //
    // staging, when given, is a directory on the same file system where the new file is kept
    // until Commit: one that nobody lists, for a file in a folder that is listed. Where the new
    // file cannot be made there, or staging is not given, it is made in path's own directory
    // (without a name until Commit, where the file system allows).
    status_t SetToReplacement(const char* path, bool mustExist, const char* staging = nullptr);
    // Flushes the new file to the disk and renames it into place; the object then stays open
    // on it. A failure (B_DEVICE_FULL, B_IO_ERROR, ...) leaves the old entry untouched.
    status_t Commit();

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
    struct Replacement;
    status_t AdoptDescriptor(int fd, uint32 openMode);
    status_t Fail(status_t status);

    uint32 fMode = 0;
    std::unique_ptr<Replacement> fReplacement; // while a replacement waits for Commit
};
