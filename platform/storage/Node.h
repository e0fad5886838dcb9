// A file system node (file, directory, link target) and its typed attributes. An attribute is
// stored as the extended attribute "user.<name>" whose value is the 4-byte type code
// (big-endian, so 'CSTR' reads as the letters CSTR) followed by the attribute's bytes; one
// write replaces type and value together.
#pragma once

#include <string>

#include <Entry.h>
#include <Statable.h>
#include <StorageDefs.h>

class BNode : public BStatable {
public:
    BNode();
    BNode(const entry_ref* ref);
    BNode(const char* path);
    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;
    ~BNode() override;

    // Links are followed: the node is the object they name.
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const char* path);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // A missing attribute answers B_ENTRY_NOT_FOUND; a value too short to hold a type code
    // (written by some other program) B_BAD_DATA.
    status_t GetAttrInfo(const char* name, attr_info* info) const;
    // Answer the number of bytes moved, or a negative status. A read gets the value whatever
    // type it was stored with. A write at offset 0 replaces the whole attribute, type and
    // value; a write further in keeps what lies before it (a gap reads as zeros) and drops what
    // lay after. A value the file system cannot hold answers B_DEVICE_FULL.
    ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                     size_t length) const;
    ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                      size_t length);
    status_t RemoveAttr(const char* name);

    status_t GetStat(struct stat* st) const override;

    // Puts what was written to the node on the disk. A file opened to be erased (BFile) is
    // put in the place of the old one here, and answers whether that was done.
    virtual status_t Sync();

protected:
    int fFd = -1;
    status_t fStatus = B_NO_INIT;
};
