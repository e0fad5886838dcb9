/*
 * Pins the translation from errno values to status_t. One test checks a table of exact pairs, the
 * other sweeps a range of numbers for the rule that a failure is negative, so a caller can test
 * for an error by sign alone.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <ErrnoStatus.h>

namespace {

struct Mapping {
    int error;
    status_t status;
};

TEST(ErrnoStatus, MapsEachErrnoTheCallersMeet)
{
    // Several errno values may share one status, as EMFILE and ENFILE do, so the mapping can't be
    // reversed. ENOTSUP and EOPNOTSUPP are the same number on Linux, which does no harm in a
    // table.
    const Mapping table[] = {
        {0, B_OK},
        {ENOENT, B_ENTRY_NOT_FOUND},
        {ENODATA, B_ENTRY_NOT_FOUND},
        {EEXIST, B_FILE_EXISTS},
        {EACCES, B_PERMISSION_DENIED},
        {EPERM, B_NOT_ALLOWED},
        {ENOSPC, B_DEVICE_FULL},
        {EDQUOT, B_DEVICE_FULL},
        {E2BIG, B_DEVICE_FULL},
        {ENOMEM, B_NO_MEMORY},
        {EINVAL, B_BAD_VALUE},
        {EBUSY, B_BUSY},
        {EIO, B_IO_ERROR},
        {EBADF, B_FILE_ERROR},
        {ENOTDIR, B_NOT_A_DIRECTORY},
        {EISDIR, B_IS_A_DIRECTORY},
        {ENAMETOOLONG, B_NAME_TOO_LONG},
        {ENOTEMPTY, B_DIRECTORY_NOT_EMPTY},
        {EROFS, B_READ_ONLY_DEVICE},
        {EMFILE, B_NO_MORE_FDS},
        {ENFILE, B_NO_MORE_FDS},
        {EXDEV, B_CROSS_DEVICE_LINK},
        {ELOOP, B_LINK_LIMIT},
        {EPIPE, B_BUSTED_PIPE},
        {ENOTSUP, B_UNSUPPORTED},
        {EOPNOTSUPP, B_UNSUPPORTED},
        {EINTR, B_INTERRUPTED},
        {EAGAIN, B_WOULD_BLOCK},
        {ETIMEDOUT, B_TIMED_OUT},
        {EFAULT, B_BAD_ADDRESS},
        {ENOEXEC, B_NOT_AN_EXECUTABLE},
        {ESRCH, B_BAD_THREAD_ID},
        // No code of the kits fits these: they keep their own number above the base.
        {ERANGE, B_POSIX_ERROR_BASE + ERANGE},
        {ECHILD, B_POSIX_ERROR_BASE + ECHILD},
        {ENOTTY, B_POSIX_ERROR_BASE + ENOTTY},
    };
    for (const Mapping& row : table)
        EXPECT_EQ(kit::status_from_errno(row.error), row.status) << "errno " << row.error;
}

TEST(ErrnoStatus, EveryFailureIsNegativeAndNoneIsSuccess)
{
    // Covers numbers without a row in the table above, and numbers that name no error at all: up
    // to 199, none may reach zero or more.
    for (int error = 1; error < 200; ++error) {
        status_t status = kit::status_from_errno(error);
        EXPECT_LT(status, 0) << "errno " << error;
    }
    EXPECT_LT(kit::status_from_errno(-5), 0);
}

} // namespace
