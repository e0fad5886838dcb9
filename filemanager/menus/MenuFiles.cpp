#include "MenuFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Posix.h>

namespace addon_menus {

namespace {

bool gFailed = false;

} // namespace

void problem(const std::string& what)
{
    fprintf(stderr, "addon-menus: %s\n", what.c_str());
    gFailed = true;
}

bool any_problem() { return gFailed; }

std::string error_text(int error) { return strerror(error); }

std::string parent_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string normalized(const std::string& path)
{
    std::vector<std::string> parts;
    for (const std::string& part : split(path, '/')) {
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t at = 0;
    for (;;) {
        size_t end = text.find(separator, at);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(at));
            return pieces;
        }
        pieces.push_back(text.substr(at, end - at));
        at = end + 1;
    }
}

bool is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool lexists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool folder_names(const std::string& folder, std::vector<std::string>* names)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    names->clear();
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names->push_back(name);
    }
    closedir(dir);
    return true;
}

bool read_file(const std::string& path, std::string* contents, int* error)
{
    // Not blocking, so that a pipe in place of the file cannot hold the program.
    kit::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsValid()) {
        *error = errno;
        return false;
    }
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) {
        *error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    contents->clear();
    char buffer[65536];
    for (;;) {
        ssize_t got =
            kit::retry_interrupted([&] { return read(fd.Get(), buffer, sizeof(buffer)); });
        if (got <= 0) {
            *error = got < 0 ? errno : 0;
            return got == 0;
        }
        contents->append(buffer, static_cast<size_t>(got));
    }
}

bool make_folders(const std::string& path)
{
    if (is_directory(path))
        return true;
    if (path != "/" && !make_folders(parent_of(path)))
        return false;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        problem(path + ": cannot be made: " + error_text(errno));
        return false;
    }
    return true;
}

bool write_file(const std::string& path, const std::string& contents, mode_t mode, bool* changed)
{
    *changed = false;
    std::string old;
    int error = 0;
    struct stat st;
    if (read_file(path, &old, &error) && old == contents && stat(path.c_str(), &st) == 0 &&
        (st.st_mode & 07777) == mode)
        return true;
    if (!make_folders(parent_of(path)))
        return false;
    std::string temporary = parent_of(path) + "/.addon-menus-XXXXXX";
    kit::UniqueFd fd(mkstemp(temporary.data()));
    if (!fd.IsValid()) {
        problem(path + ": cannot be written: " + error_text(errno));
        return false;
    }
    // Each step's own errno goes into the message.
    bool ok = kit::write_all(fd.Get(), contents.data(), contents.size()) ==
                  static_cast<ssize_t>(contents.size()) &&
              fchmod(fd.Get(), mode) == 0 && fsync(fd.Get()) == 0;
    if (!ok) {
        error = errno;
    } else if (close(fd.Release()) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        fd.Reset();
        unlink(temporary.c_str());
        problem(path + ": cannot be written: " + error_text(error));
        return false;
    }
    *changed = true;
    return true;
}

bool remove_file(const std::string& path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        problem(path + ": cannot be removed: " + error_text(errno));
        return false;
    }
    return true;
}

bool copy_with_attributes(const std::string& from, const std::string& to)
{
    std::string contents;
    int error = 0;
    if (!read_file(from, &contents, &error)) {
        problem(from + ": cannot be read: " + error_text(error));
        return false;
    }
    bool changed = false;
    if (!write_file(to, contents, 0755, &changed))
        return false;
    std::vector<char> names(65536);
    ssize_t length = listxattr(from.c_str(), names.data(), names.size());
    for (ssize_t at = 0; length > 0 && at < length;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(strlen(name)) + 1;
        if (strncmp(name, "user.", 5) != 0)
            continue;
        std::vector<char> value(65536);
        ssize_t size = getxattr(from.c_str(), name, value.data(), value.size());
        if (size >= 0)
            setxattr(to.c_str(), name, value.data(), static_cast<size_t>(size), 0);
    }
    return true;
}

} // namespace addon_menus
