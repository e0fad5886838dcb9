/*
 * Derives kind, size and modification time from the GetStat a subclass supplies, with the three
 * kind tests going through GetFileType so that overriding it changes them together.
 */
#include <Statable.h>

status_t BStatable::GetFileType(mode_t* type) const
{
    // Zeroed first because *type is written even when GetStat fails; callers must check the status
    // before using the type.
    struct stat st {};
    status_t status = GetStat(&st);
    *type = st.st_mode & S_IFMT;
    return status;
}

bool BStatable::IsFile() const
{
    mode_t type = 0;
    return GetFileType(&type) == B_OK && S_ISREG(type);
}

bool BStatable::IsDirectory() const
{
    mode_t type = 0;
    return GetFileType(&type) == B_OK && S_ISDIR(type);
}

bool BStatable::IsSymLink() const
{
    mode_t type = 0;
    return GetFileType(&type) == B_OK && S_ISLNK(type);
}

status_t BStatable::GetSize(off_t* size) const
{
    if (size == nullptr)
        return B_BAD_VALUE;
    struct stat st {};
    if (status_t status = GetStat(&st); status != B_OK)
        return status;
    *size = st.st_size;
    return B_OK;
}

status_t BStatable::GetModificationTime(time_t* mtime) const
{
    if (mtime == nullptr)
        return B_BAD_VALUE;
    struct stat st {};
    if (status_t status = GetStat(&st); status != B_OK)
        return status;
    *mtime = st.st_mtime;
    return B_OK;
}
