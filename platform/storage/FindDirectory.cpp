/*
 * Resolves the per-user settings directory from the environment, falling back on the home
 * directory, and makes it when it is missing. find_directory takes the path from user_directory,
 * which asks home_directory only when the variable gives no absolute path. An empty string means
 * "no such place" all along this chain, and find_directory turns it into B_ENTRY_NOT_FOUND.
 */
#include <FindDirectory.h>

#include <cerrno>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <ErrnoStatus.h>
#include <Path.h>
#include <UserDirectories.h>

namespace kit {

std::string home_directory()
{
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles until it does. The strings of
    // entry point into buffer, which must outlive their use.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string user_directory(const char* variable, const char* underHome)
{
    const char* set = getenv(variable);
    if (set != nullptr && set[0] == '/')
        return set;
    std::string home = home_directory();
    if (home.empty())
        return {};
    // Avoids a doubled slash: "/home/u/" gives "/home/u/.config". A home of "/" keeps its slash
    // here and is dropped below, giving "/.config".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? "" : home) + "/" + underHome;
}

status_t make_directories(const std::string& path)
{
    // Makes each prefix that ends before a slash or at the end: "/a/b" makes "/a", then "/a/b".
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        std::string part = path.substr(0, end);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return kit::status_from_errno(errno);
    }
    // EEXIST above also covers a plain file or a dangling link, so only this look proves that a
    // directory is there.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return kit::status_from_errno(errno);
    return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

} // namespace kit

namespace {

std::string settings_directory() { return kit::user_directory("XDG_CONFIG_HOME", ".config"); }

} // namespace

status_t find_directory(directory_which which, BPath* path, bool /*createIt*/, void* /*volume*/)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    if (which != B_COMMON_SETTINGS_DIRECTORY && which != B_USER_SETTINGS_DIRECTORY)
        return B_BAD_VALUE;
    // Read anew on every call: the environment may have changed since the last one.
    std::string dir = settings_directory();
    if (dir.empty())
        return B_ENTRY_NOT_FOUND;

    // Programs that keep settings there make the directory when it is missing, as the
    // base-directory convention asks; what cannot be made is no settings directory.
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return B_ENTRY_NOT_FOUND;
    } else if (errno == ENOTDIR) {
        return B_ENTRY_NOT_FOUND;
    } else if (errno != ENOENT) {
        return kit::status_from_errno(errno);
    } else if (status_t status = kit::make_directories(dir); status != B_OK) {
        return status == B_NOT_A_DIRECTORY ? B_ENTRY_NOT_FOUND : status;
    }

    // The caller's path is assigned only on success; every failure leaves it untouched.
    BPath found(dir.c_str());
    if (found.InitCheck() != B_OK)
        return found.InitCheck();
    *path = found;
    return B_OK;
}
