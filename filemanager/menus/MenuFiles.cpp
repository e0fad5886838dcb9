/*
 * Reports problems, keeps the record of paths this program made, and does the file work that the
 * rest relies on. load_record names the record's file and fills a set in memory; note_made and
 * forget_made change only that set, and save_record prunes it and writes it back, so it has to
 * come last. write_file makes missing folders through make_folders, which notes them, so a plain
 * write can add to the record. The low-level readers hand an error back in silence, while the
 * functions that change files report through problem, which also marks the run as failed.
 */
#include "MenuFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Posix.h>

namespace addon_menus {

namespace {

// Set by problem and cleared by nothing, so one failure marks the whole run, however much succeeds
// after it.
bool gFailed = false;

struct Record {
    std::string file;
    // A set, so a path noted twice is kept once and the file is written in sorted order.
    std::set<std::string> paths;
};

Record& record()
{
    static Record theRecord;
    return theRecord;
}

} // namespace

void problem(const std::string& what)
{
    fprintf(stderr, "addon-menus: %s\n", printable(what).c_str());
    gFailed = true;
}

bool any_problem() { return gFailed; }

std::string error_text(int error) { return strerror(error); }

// The loop variable is unsigned on purpose: as a signed char, a byte of 0x80 or more would be
// negative and count as a control byte. As it is, UTF-8 text passes unchanged and only bytes below
// 0x20 and 0x7F are escaped, so 0x1B becomes \x1b.
std::string printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Room for a backslash, the x, two hex digits and the closing zero.
        char escaped[5];
        snprintf(escaped, sizeof(escaped), "\\x%02x", c);
        out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : escaped;
    }
    return out;
}

void load_record(const std::string& file)
{
    // Kept before the read, so that save_record knows where to write even on a first run, when
    // there is no record yet.
    record().file = file;
    std::string contents;
    int error = 0;
    if (!read_file(file, &contents, &error))
        return;
    for (const std::string& line : split(contents, '\n')) {
        // The line break after the last path makes split return an empty last piece, which is no
        // path.
        if (!line.empty())
            record().paths.insert(line);
    }
}

void note_made(const std::string& path) { record().paths.insert(path); }

bool was_made(const std::string& path) { return record().paths.count(path) != 0; }

void forget_made(const std::string& path) { record().paths.erase(path); }

void save_record()
{
    Record& r = record();
    // Without an earlier load_record there is no file to write to, and nothing is pruned either.
    if (r.file.empty())
        return;
    // What is gone by other means is forgotten.
    std::erase_if(r.paths, [](const std::string& path) { return !lexists(path); });
    std::vector<std::string> folders;
    for (const std::string& path : r.paths) {
        struct stat st;
        // lstat, so a link that leads to a folder is not counted as a folder here.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(path);
    }
    // A folder's path is longer than that of the folder holding it, so longest first tries /a/b
    // before /a, and /a may have become empty by its turn.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : folders) {
        // rmdir refuses a folder that still holds something, so this cannot take the user's files
        // along. Such a folder stays in the record for a later run, without a report.
        if (rmdir(folder.c_str()) == 0)
            r.paths.erase(folder);
    }
    bool changed = false;
    if (r.paths.empty()) {
        remove_file(r.file);
        return;
    }
    std::string contents;
    for (const std::string& path : r.paths)
        contents += path + "\n";
    write_file(r.file, contents, 0644, &changed);
}

std::string parent_of(const std::string& path)
{
    // The text before the last slash: /a/b gives /a, and /a gives / because cutting at position 0
    // would leave nothing.
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string normalized(const std::string& path)
{
    std::vector<std::string> parts;
    for (const std::string& part : split(path, '/')) {
        // A ".." with nothing left to drop is ignored, as at the root: /a/../../b gives /b. The
        // result starts with a slash even when path does not.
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
    // The result has at least one piece: "a::b" gives "a", "" and "b", and an empty text gives one
    // empty piece. Callers drop the empty ones themselves.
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
    // stat follows links, so a link to a folder counts as one, unlike in lexists.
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
    // Cleared only once the folder is open, so a failure leaves the caller's list as it was.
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
    // The open descriptor is examined, not the path, so what is checked here is the very file read
    // below, even if the path is replaced meanwhile.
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
        // A read may return less than the buffer holds, so only 0 means the end. After an error
        // contents keeps what was read so far, and callers must go by the answer.
        ssize_t got =
            kit::retry_interrupted([&] { return read(fd.Get(), buffer, sizeof(buffer)); });
        if (got <= 0) {
            *error = got < 0 ? errno : 0;
            return got == 0;
        }
        contents->append(buffer, static_cast<size_t>(got));
    }
}

bool make_folders(const std::string& path, bool note)
{
    if (is_directory(path))
        return true;
    // Climbs until a folder exists, then makes the missing ones on the way back down. parent_of
    // ends at "/" or ".", which ends the recursion.
    if (path != "/" && !make_folders(parent_of(path), note))
        return false;
    if (mkdir(path.c_str(), 0755) != 0) {
        if (errno == EEXIST)
            return true;
        problem(path + ": cannot be made: " + error_text(errno));
        return false;
    }
    // Noted only after mkdir succeeded, so a folder that was there before does not enter the
    // record, and save_record leaves it alone.
    if (note)
        note_made(path);
    return true;
}

bool write_file(const std::string& path, const std::string& contents, mode_t mode, bool* changed)
{
    *changed = false;
    std::string old;
    int error = 0;
    struct stat st;
    // Both the bytes and the permission bits must match; a file with the right text but another
    // mode is written anew.
    if (read_file(path, &old, &error) && old == contents && stat(path.c_str(), &st) == 0 &&
        (st.st_mode & 07777) == mode)
        return true;
    if (!make_folders(parent_of(path)))
        return false;
    // In the same folder as the target, since rename cannot cross file systems. The rename
    // replaces a link at path, not the file it leads to, so a caller that wants to keep the link
    // resolves it first, as sync_thunar does.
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
    // The new file is complete, has its mode (mkstemp makes it 0600) and is on disk before it
    // takes the name. It is released before close, so that a failing close is noticed and the
    // descriptor is not closed twice.
    if (!ok) {
        error = errno;
    } else if (close(fd.Release()) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // The errno was saved above because the clean-up calls here may change it.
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

namespace {

// The names of the file's extended attributes, or false when they cannot be listed.
bool attribute_names(const std::string& path, std::vector<std::string>* names)
{
    for (;;) {
        // With no buffer the call only tells the size needed. The list can grow before the second
        // call, which then fails with ERANGE and starts the loop over.
        ssize_t size = listxattr(path.c_str(), nullptr, 0);
        // A file system without extended attributes counts as a file that has none, so copying
        // from it still succeeds.
        if (size < 0)
            return errno == ENOTSUP;
        std::vector<char> list(static_cast<size_t>(size));
        ssize_t got = listxattr(path.c_str(), list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            return false;
        names->clear();
        // The names lie one after another, each closed by a zero byte: after "user.a" at 0 the
        // next begins at 7.
        for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(strlen(list.data() + at)) + 1)
            names->push_back(list.data() + at);
        return true;
    }
}

} // namespace

bool read_attribute(const std::string& path, const std::string& name, std::string* value)
{
    for (;;) {
        ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value->resize(static_cast<size_t>(size));
        ssize_t got = getxattr(path.c_str(), name.c_str(), value->data(), value->size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return false;
        // The value may have shrunk between the two calls, so it is cut to what was really read.
        value->resize(static_cast<size_t>(got));
        return true;
    }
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
    // The contents go first, as the attributes are set on the finished file. They are set even
    // when write_file found nothing to change.
    if (!write_file(to, contents, 0755, &changed))
        return false;
    std::vector<std::string> names;
    if (!attribute_names(from, &names)) {
        problem(from + ": its attributes cannot be read: " + error_text(errno));
        return false;
    }
    for (const std::string& name : names) {
        std::string value;
        // Only the user namespace is copied; the others, such as security and system, belong to
        // the system.
        if (name.compare(0, 5, "user.") != 0)
            continue;
        if (!read_attribute(from, name, &value) ||
            setxattr(to.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
            problem(to + ": the attribute " + name + " cannot be copied: " + error_text(errno));
            return false;
        }
    }
    return true;
}

} // namespace addon_menus
