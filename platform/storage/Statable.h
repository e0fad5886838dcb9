// What every file system object can tell about itself. A BEntry set without following links
// describes a link as a link.
#pragma once

#include <sys/stat.h>

#include <SupportDefs.h>

class BStatable {
public:
    virtual ~BStatable() = default;
    virtual status_t GetStat(struct stat* st) const = 0;

    bool IsFile() const; // a regular file
    bool IsDirectory() const;
    bool IsSymLink() const;
    status_t GetSize(off_t* size) const;
    status_t GetModificationTime(time_t* mtime) const;

protected:
    // The kind of object, as the S_IFMT bits of its mode; by default from GetStat.
    virtual status_t GetFileType(mode_t* type) const;
};
