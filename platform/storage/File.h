// A regular file opened for reading and/or writing.
#pragma once

#include <memory>

#include <DataIO.h>
#include <Node.h>

class BDirectory;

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
    // of the entry leaf of folder (or at path) with one rename, so that a reader finds either
    // the old contents or the new, never a mix. Without a successful Commit (Unset,
    // destruction, a failed write) the entry stays as it was and the new file leaves nothing
    // behind; a program that dies on the way leaves at most a staged file that the next store
    // or RemoveStaleReplacements removes. The folder form works through the folder's own
    // handle: the entry is replaced in the folder that was opened, wherever its path leads now.
    //
    // The entry may be a regular file the caller can write (its permission bits, and where
    // allowed its owner, carry over), a symbolic link (the link itself is replaced, never what
    // it names; the new file gets the usual permissions, 0666 less the umask) or, unless
    // mustExist, missing (B_ENTRY_NOT_FOUND otherwise; also for a file removed meanwhile). A
    // directory answers B_IS_A_DIRECTORY, anything else B_FILE_ERROR, a file that may not be
    // written B_PERMISSION_DENIED.
    //
    // The new file is made without a name where the file system allows; it gets one only in
    // Commit, for the moment before the rename, and keeps it until then where it cannot be made
    // without one. It waits in the entry's folder under a hidden name, unless staging is given,
    // for an entry of a folder that is listed: it then waits outside that folder, in its
    // parent, or where the parent is on another file system (a rename cannot cross), in the
    // folder's subfolder named staging (made when missing, mode 0700), which a listing skips.
    // While it has a name the writer holds a lock on it, which tells a live store from a dead
    // one.
    status_t SetToReplacement(const BDirectory* folder, const char* leaf, bool mustExist,
                              const char* staging = nullptr);
    status_t SetToReplacement(const char* path, bool mustExist, const char* staging = nullptr);
    // Flushes the new file to the disk and renames it into place; the object then stays open
    // on it. A failure (B_DEVICE_FULL, B_IO_ERROR, ...) leaves the old entry untouched.
    status_t Commit();
    // Removes the staged files that no running store holds from where the stores of folder's
    // entries with that staging (none, or the name of the subfolder) let them wait. Only
    // names of the form staged files have are looked at.
    static void RemoveStaleReplacements(const BDirectory* folder, const char* staging = nullptr);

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
    // SetToReplacement's work for the entry leaf of the folder open at directoryFd, which it
    // takes over.
    status_t StartReplacement(int directoryFd, const char* leaf, bool mustExist,
                              const char* staging);
    status_t Fail(status_t status);

    uint32 fMode = 0;
    std::unique_ptr<Replacement> fReplacement; // while a replacement waits for Commit
};
