// Which mount a file is reached through. A rename or a hard link works only within one mount:
// two mounts of one file system (a bind mount, a container's volume) are as far apart for them
// as two file systems, though their files share a device number.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

namespace kit {

struct MountPlace {
    uint64_t device = 0;
    uint64_t mount = 0; // the mount's id; 0 where the kernel does not tell it (before 5.8)

    // Where either side's mount is not known, the device alone decides.
    bool operator==(const MountPlace& other) const
    {
        return device == other.device && (mount == 0 || other.mount == 0 || mount == other.mount);
    }
};

// The place of name in the folder at (the file open at `at` itself for ""), following a link
// at the name unless flags hold AT_SYMLINK_NOFOLLOW. False when it cannot be looked at.
inline bool mount_place(int at, const char* name, MountPlace* place, int flags = 0)
{
    struct statx st {};
    if (*name == '\0')
        flags |= AT_EMPTY_PATH;
    if (statx(at, name, flags, STATX_MNT_ID, &st) != 0)
        return false;
    place->device = (uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor;
    place->mount = (st.stx_mask & STATX_MNT_ID) != 0 ? st.stx_mnt_id : 0;
    return true;
}

} // namespace kit
