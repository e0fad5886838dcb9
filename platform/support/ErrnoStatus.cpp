/*
 * Translates an errno into a kit status: listed values get a named code, sometimes shared by
 * several, and other positive ones a code computed from their number.
 */
#include <ErrnoStatus.h>

#include <cerrno>

namespace kit {

status_t status_from_errno(int error)
{
    switch (error) {
    // Zero means success here, so callers should pass errno only after a call has failed, and
    // before another call can change it.
    case 0:
        return B_OK;
    case ENOENT:
    case ENODATA: // a missing extended attribute
        return B_ENTRY_NOT_FOUND;
    case EEXIST:
        return B_FILE_EXISTS;
    case EACCES:
        return B_PERMISSION_DENIED;
    case EPERM:
        return B_NOT_ALLOWED;
    case ENOSPC:
    case EDQUOT:
    case E2BIG: // an extended attribute value beyond what the kernel takes
        return B_DEVICE_FULL;
    case ENOMEM:
        return B_NO_MEMORY;
    case EINVAL:
        return B_BAD_VALUE;
    case EBUSY:
        return B_BUSY;
    case EIO:
        return B_IO_ERROR;
    case EBADF:
        return B_FILE_ERROR;
    case ENOTDIR:
        return B_NOT_A_DIRECTORY;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case ENAMETOOLONG:
        return B_NAME_TOO_LONG;
    case ENOTEMPTY:
        return B_DIRECTORY_NOT_EMPTY;
    case EROFS:
        return B_READ_ONLY_DEVICE;
    case EMFILE:
    case ENFILE:
        return B_NO_MORE_FDS;
    case EXDEV:
        return B_CROSS_DEVICE_LINK;
    case ELOOP:
        return B_LINK_LIMIT;
    case EPIPE:
        return B_BUSTED_PIPE;
    // Where both names have the same number, as on Linux, a second case label would not compile,
    // hence the #if; EWOULDBLOCK below is handled likewise.
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
        return B_UNSUPPORTED;
    case EINTR:
        return B_INTERRUPTED;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return B_WOULD_BLOCK;
    case ETIMEDOUT:
        return B_TIMED_OUT;
    case EFAULT:
        return B_BAD_ADDRESS;
    case ENOEXEC:
        return B_NOT_AN_EXECUTABLE;
    case ESRCH:
        return B_BAD_THREAD_ID;
    default:
        // A negative value is no errno at all; adding it to the base would leave the range.
        if (error < 0)
            return B_ERROR;
        // An unlisted errno of 71 becomes INT_MIN + 0x7047, still negative, and subtracting the
        // base gives the errno back.
        return B_POSIX_ERROR_BASE + error;
    }
}

} // namespace kit
