#include <Trash.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <EntryAccess.h>
#include <ErrnoStatus.h>
#include <MountPlace.h>
#include <Path.h>
#include <Posix.h>
#include <UserDirectories.h>

using kit::retry_interrupted;
using kit::UniqueFd;

namespace {

constexpr int kNameAttempts = 1000;
// Room for ".trashinfo" and a number after a name, within the 255 bytes of a file name.
constexpr size_t kMostNameBytes = 230;

// The two folders of one trash.
struct TrashFolders {
    UniqueFd files;
    UniqueFd info;
};

// Opens the folder name in at, made (with mode) when missing; never through a link.
UniqueFd open_folder(int at, const char* name, mode_t mode)
{
    if (at < 0 || (mkdirat(at, name, mode) != 0 && errno != EEXIST))
        return UniqueFd();
    return UniqueFd(retry_interrupted(
        [&] { return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
}

// Opens the folder name in at, made for the user alone when missing, provided the user owns
// it: on a file system that others write too, a folder of that name that someone else made
// would let them read, or take, what goes into it.
UniqueFd open_own_folder(int at, const char* name)
{
    UniqueFd folder = open_folder(at, name, 0700);
    struct stat st {};
    if (folder.IsValid() && (fstat(folder.Get(), &st) != 0 || st.st_uid != getuid())) {
        errno = EPERM;
        return UniqueFd();
    }
    return folder;
}

// Opens the two folders (made when missing, for the user alone) of the trash open at root.
status_t open_trash_folders(const UniqueFd& root, TrashFolders* trash)
{
    if (!root.IsValid())
        return kit::status_from_errno(errno);
    trash->files = open_folder(root.Get(), "files", 0700);
    trash->info = open_folder(root.Get(), "info", 0700);
    if (!trash->files.IsValid() || !trash->info.IsValid())
        return kit::status_from_errno(errno);
    return B_OK;
}

// Opens the trash open at root, which must be on the entry's mount, place: there an entry is
// moved, not copied.
status_t open_trash(UniqueFd root, const kit::MountPlace& place, TrashFolders* trash)
{
    kit::MountPlace there;
    if (!root.IsValid() || !kit::mount_place(root.Get(), "", &there))
        return kit::status_from_errno(errno);
    if (there != place)
        return B_CROSS_DEVICE_LINK;
    return open_trash_folders(root, trash);
}

std::string parent_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Where path is, or would be if it were made: the place of the nearest folder on the way up
// that exists.
kit::MountPlace place_of_nearest(std::string path)
{
    kit::MountPlace place;
    while (!kit::mount_place(AT_FDCWD, path.c_str(), &place) && path != "/")
        path = parent_of(path);
    return place;
}

// The top folder of the mount that holds folder: the last folder on the way up that is still
// reached through it.
std::string top_folder(std::string folder, const kit::MountPlace& place)
{
    while (folder != "/") {
        std::string above = parent_of(folder);
        kit::MountPlace there;
        if (!kit::mount_place(AT_FDCWD, above.c_str(), &there) || there != place)
            break;
        folder = above;
    }
    return folder;
}

// The home trash, made when missing. Links on the way are followed: a home reached through
// one (/home a link to /var/home) is common.
UniqueFd open_home_trash(const std::string& path)
{
    if (kit::make_directories(path) != B_OK)
        return UniqueFd();
    return UniqueFd(
        retry_interrupted([&] { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

// The home trash's path; empty when no home is known.
std::string home_trash_path()
{
    std::string data = kit::user_directory("XDG_DATA_HOME", ".local/share");
    return data.empty() ? data : data + "/Trash";
}

// The trash for an entry of folder, which is on place: the one where it moves in one rename.
status_t find_trash(const std::string& folder, const kit::MountPlace& place, TrashFolders* trash)
{
    std::string home = home_trash_path();
    if (!home.empty() && place_of_nearest(home) == place)
        return open_trash(open_home_trash(home), place, trash);
    std::string top = top_folder(folder, place);
    UniqueFd at(
        retry_interrupted([&] { return open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!at.IsValid())
        return kit::status_from_errno(errno);
    std::string uid = std::to_string(getuid());
    // The administrator's shared trash counts only as the format asks: a real folder, sticky,
    // so that nobody can take another user's folder in it.
    struct stat shared {};
    if (fstatat(at.Get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0) {
        UniqueFd sharedTrash = open_folder(at.Get(), ".Trash", 0);
        if (open_trash(open_own_folder(sharedTrash.Get(), uid.c_str()), place, trash) == B_OK)
            return B_OK;
    }
    return open_trash(open_own_folder(at.Get(), (".Trash-" + uid).c_str()), place, trash);
}

// Where the entry's mount has no trash for the user (its top may not be written, say): the home
// trash, which takes a copy of the entry, as the format allows, rather than the entry going for
// good. Not where the home trash is on that very mount: that one failed already.
status_t find_trash_for_a_copy(const kit::MountPlace& place, TrashFolders* trash)
{
    std::string home = home_trash_path();
    if (home.empty() || place_of_nearest(home) == place)
        return B_ENTRY_NOT_FOUND;
    return open_trash_folders(open_home_trash(home), trash);
}

// The path as the trash's Path= holds it: every byte but ASCII letters, digits, "-._~" and "/"
// as %XX. The bytes are tested as ASCII, not through the locale, in which a program with a
// single-byte locale would count letters beyond ASCII as letters and leave them raw.
std::string percent_encoded(const std::string& path)
{
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string info_text(const std::string& path)
{
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char date[32];
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percent_encoded(path) + "\nDeletionDate=" + date + "\n";
}

// Writes size bytes to fd whole: B_OK, or the status of what stopped it.
status_t write_whole(int fd, const void* data, size_t size)
{
    ssize_t written = kit::write_all(fd, data, size);
    if (written < 0)
        return static_cast<status_t>(written);
    return static_cast<size_t>(written) == size ? B_OK : B_DEVICE_FULL;
}

// Puts what was written to fd on the disk: B_OK, or why not.
status_t synced(int fd) { return fsync(fd) == 0 ? B_OK : kit::status_from_errno(errno); }

// Copies the regular file at path to name in folder, made anew.
status_t copy_file(const std::string& path, int folder, const std::string& name)
{
    UniqueFd from(retry_interrupted(
        [&] { return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
    struct stat st {};
    if (!from.IsValid() || fstat(from.Get(), &st) != 0)
        return kit::status_from_errno(errno);
    if (!S_ISREG(st.st_mode))
        return B_FILE_ERROR;
    UniqueFd to(retry_interrupted([&] {
        return openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      st.st_mode & 0777);
    }));
    if (!to.IsValid())
        return kit::status_from_errno(errno);
    char buffer[65536];
    status_t status = B_OK;
    for (;;) {
        ssize_t got = retry_interrupted([&] { return read(from.Get(), buffer, sizeof buffer); });
        if (got <= 0) {
            status = got < 0 ? kit::status_from_errno(errno) : synced(to.Get());
            break;
        }
        if ((status = write_whole(to.Get(), buffer, size_t(got))) != B_OK)
            break;
    }
    // A copy that is not whole on the disk is no copy.
    if (status != B_OK)
        unlinkat(folder, name.c_str(), 0);
    return status;
}

// Move: the entry goes into the trash (renamed). Keep: the trash gets the file as it is, and the
// entry stays (another link, or a copy). CopyAway: the trash gets a copy and the entry goes, for
// a trash that no rename reaches.
enum class Way { Move, Keep, CopyAway };

// Puts the entry at path into the trash folder files as name; B_FILE_EXISTS when that name is
// taken there.
status_t put_in_files(const std::string& path, Way way, int files, const std::string& name)
{
    if (way == Way::CopyAway) {
        if (status_t copied = copy_file(path, files, name); copied != B_OK)
            return copied;
        if (unlink(path.c_str()) == 0)
            return B_OK;
        status_t why = kit::status_from_errno(errno);
        unlinkat(files, name.c_str(), 0);
        return why;
    }
    if (way == Way::Move) {
        if (renameat2(AT_FDCWD, path.c_str(), files, name.c_str(), RENAME_NOREPLACE) == 0)
            return B_OK;
        // A file system without that kind of rename: the name was free a moment ago.
        if (errno == EINVAL && faccessat(files, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0 &&
            renameat(AT_FDCWD, path.c_str(), files, name.c_str()) == 0)
            return B_OK;
        return kit::status_from_errno(errno);
    }
    if (linkat(AT_FDCWD, path.c_str(), files, name.c_str(), 0) == 0)
        return B_OK;
    // A file system that keeps no second links, or a trash on another, gets a copy.
    if (errno == EPERM || errno == EMLINK || errno == EOPNOTSUPP || errno == ENOSYS ||
        errno == EXDEV)
        return copy_file(path, files, name);
    return kit::status_from_errno(errno);
}

// The path of name in the folder open at fd.
BPath path_in(int fd, const std::string& name)
{
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    char where[4096];
    ssize_t length = readlink(self, where, sizeof where - 1);
    return length > 0 ? BPath(std::string(where, size_t(length)).c_str(), name.c_str()) : BPath();
}

// Puts the entry at path into the trash under a name of its own, its info file first, as the
// format asks: a name whose info file could be made is the trasher's.
status_t put(const std::string& path, Way way, BPath* trashed)
{
    kit::MountPlace place;
    if (!kit::mount_place(AT_FDCWD, path.c_str(), &place, AT_SYMLINK_NOFOLLOW))
        return kit::status_from_errno(errno);
    TrashFolders trash;
    if (status_t status = find_trash(parent_of(path), place, &trash); status != B_OK) {
        if (find_trash_for_a_copy(place, &trash) != B_OK)
            return status;
        if (way == Way::Move)
            way = Way::CopyAway;
    }
    std::string leaf = path.substr(path.rfind('/') + 1).substr(0, kMostNameBytes);
    std::string text = info_text(path);
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        std::string name = attempt == 1 ? leaf : leaf + "." + std::to_string(attempt);
        std::string infoName = name + ".trashinfo";
        UniqueFd info(retry_interrupted([&] {
            return openat(trash.info.Get(), infoName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }));
        if (!info.IsValid()) {
            if (errno == EEXIST)
                continue;
            return kit::status_from_errno(errno);
        }
        status_t status = write_whole(info.Get(), text.data(), text.size());
        if (status == B_OK)
            status = synced(info.Get());
        if (status == B_OK)
            status = put_in_files(path, way, trash.files.Get(), name);
        if (status != B_OK) {
            unlinkat(trash.info.Get(), infoName.c_str(), 0);
            if (status == B_FILE_EXISTS)
                continue; // a file of that name without its info
            return status;
        }
        if (trashed != nullptr)
            *trashed = path_in(trash.files.Get(), name);
        return B_OK;
    }
    return B_FILE_EXISTS;
}

} // namespace

status_t move_to_trash(const BEntry& entry, BPath* trashed)
{
    if (entry.InitCheck() != B_OK)
        return entry.InitCheck();
    return put(kit::EntryAccess::path(entry), Way::Move, trashed);
}

status_t keep_in_trash(const BEntry& entry, BPath* trashed)
{
    if (entry.InitCheck() != B_OK)
        return entry.InitCheck();
    return put(kit::EntryAccess::path(entry), Way::Keep, trashed);
}
