/*
 * Builds absolute paths as strings and answers questions about them. Construction from a string, a
 * directory or a reference, as well as Append and GetParent, ends in the string form of SetTo,
 * which joins, trims and optionally resolves the text; an entry's path is copied directly. The
 * text and its status change together: a failed set clears the text and records the reason, and
 * the accessors give out text only while the status is B_OK. Without normalising, only a relative
 * path needs the system, for the working directory.
 */
#include <Path.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include <Directory.h>
#include <Entry.h>
#include <ErrnoStatus.h>

#include "EntryAccess.h"

namespace {

// getcwd and realpath, given a null buffer, return memory from malloc, which must go back through
// free rather than delete.
struct FreeDeleter {
    void operator()(char* memory) const { free(memory); }
};
using CString = std::unique_ptr<char, FreeDeleter>;

// The working directory can be gone (removed by someone else), hence a status.
status_t working_directory(std::string* out)
{
    CString cwd(getcwd(nullptr, 0));
    if (cwd == nullptr)
        return kit::status_from_errno(errno);
    *out = cwd.get();
    return B_OK;
}

void drop_trailing_slashes(std::string& path)
{
    // The size test keeps the root: "/a//" becomes "/a", but "//" stops at "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

status_t real_path(const std::string& path, std::string* out)
{
    CString real(realpath(path.c_str(), nullptr));
    if (real == nullptr)
        return kit::status_from_errno(errno);
    *out = real.get();
    return B_OK;
}

// Resolves ".", "..", duplicate slashes and links of an absolute path. The last component need
// not exist (a name about to be made, or a dangling link, which then stays as it is); everything
// before it must.
status_t normalize_path(const std::string& path, std::string* out)
{
    // The whole path is tried first; only a missing component leads to the second attempt, which
    // resolves the parent and puts the last name back unresolved. With /a/link pointing to /b,
    // "/a/link/new" gives "/b/new" when new doesn't exist.
    status_t status = real_path(path, out);
    if (status != B_ENTRY_NOT_FOUND)
        return status;
    std::string trimmed = path;
    drop_trailing_slashes(trimmed);
    size_t slash = trimmed.rfind('/');
    std::string leaf = trimmed.substr(slash + 1);
    // None of these is a name that could be made, so none may be put back literally into a
    // resolved path.
    if (leaf.empty() || leaf == "." || leaf == "..")
        return B_ENTRY_NOT_FOUND;
    std::string parent;
    status = real_path(slash == 0 ? std::string("/") : trimmed.substr(0, slash), &parent);
    if (status != B_OK)
        return status;
    *out = parent == "/" ? "/" + leaf : parent + "/" + leaf;
    return B_OK;
}

} // namespace

BPath::BPath() = default;

BPath::BPath(const char* path, const char* leaf, bool normalize) { SetTo(path, leaf, normalize); }

BPath::BPath(const BDirectory* dir, const char* leaf, bool normalize)
{
    SetTo(dir, leaf, normalize);
}

BPath::BPath(const BEntry* entry) { SetTo(entry); }

BPath::BPath(const entry_ref* ref) { SetTo(ref); }

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
    // A failure also drops the path held before, so InitCheck agrees with the returned status and
    // no stale path remains.
    auto fail = [this](status_t status) {
        Unset();
        fStatus = status;
        return status;
    };
    if (path == nullptr || *path == '\0')
        return fail(B_BAD_VALUE);
    if (leaf != nullptr && *leaf == '/')
        return fail(B_BAD_VALUE);

    // Built in a local first: path and leaf may point into this object.
    std::string joined = path;
    if (joined.front() != '/') {
        std::string cwd;
        if (status_t status = working_directory(&cwd); status != B_OK)
            return fail(status);
        joined = cwd + "/" + joined;
    }
    // Trimmed before and after joining: "/a/" with leaf "b/" goes through "/a" and "/a/b/" to
    // "/a/b". Slashes inside the text stay unless it is normalised.
    drop_trailing_slashes(joined);
    if (leaf != nullptr && *leaf != '\0') {
        if (joined != "/")
            joined += '/';
        joined += leaf;
        drop_trailing_slashes(joined);
    }
    if (normalize) {
        std::string resolved;
        if (status_t status = normalize_path(joined, &resolved); status != B_OK)
            return fail(status);
        joined = std::move(resolved);
    }
    fPath = std::move(joined);
    fStatus = B_OK;
    return B_OK;
}

status_t BPath::SetTo(const BDirectory* dir, const char* leaf, bool normalize)
{
    if (dir == nullptr || dir->InitCheck() != B_OK) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    return SetTo(kit::EntryAccess::path(*dir).c_str(), leaf, normalize);
}

status_t BPath::SetTo(const BEntry* entry)
{
    if (entry == nullptr || entry->InitCheck() != B_OK) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    fPath = kit::EntryAccess::path(*entry);
    fStatus = B_OK;
    return B_OK;
}

status_t BPath::SetTo(const entry_ref* ref)
{
    if (ref == nullptr || ref->name == nullptr || kit::EntryAccess::dir_path(*ref).empty()) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    // "." is how a reference names its directory itself (the root's reference does so).
    if (strcmp(ref->name, ".") == 0)
        return SetTo(kit::EntryAccess::dir_path(*ref).c_str());
    return SetTo(kit::EntryAccess::dir_path(*ref).c_str(), ref->name);
}

status_t BPath::Append(const char* path, bool normalize)
{
    // An unset path can't be extended, and its earlier status is replaced by B_BAD_VALUE. If the
    // join itself fails, the old path is lost too.
    if (fStatus != B_OK) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    std::string base = fPath;
    return SetTo(base.c_str(), path, normalize);
}

void BPath::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

const char* BPath::Path() const { return fStatus == B_OK ? fPath.c_str() : nullptr; }

const char* BPath::Leaf() const
{
    if (fStatus != B_OK)
        return nullptr;
    // For "/a/b" the last slash is at 2, so the result points at "b"; for "/" it points at the
    // terminating null, an empty string. The pointer goes into fPath and doesn't outlive a change
    // to it.
    return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    // The root has no parent, so the loop of a caller walking upwards ends here with
    // B_ENTRY_NOT_FOUND.
    if (fPath == "/") {
        parent->Unset();
        parent->fStatus = B_ENTRY_NOT_FOUND;
        return B_ENTRY_NOT_FOUND;
    }
    size_t slash = fPath.rfind('/');
    // Cut from the text alone, so "/a/.." gives "/a" and "/a" gives "/". The copy lets parent be
    // this same object.
    std::string up = slash == 0 ? std::string("/") : fPath.substr(0, slash);
    return parent->SetTo(up.c_str());
}

bool BPath::operator==(const BPath& other) const { return *this == other.Path(); }

bool BPath::operator==(const char* path) const
{
    const char* mine = Path();
    // Two unset paths are equal, and an unset one equals a null string. Set paths are compared
    // byte by byte, so "/a/./b" differs from "/a/b".
    if (mine == nullptr || path == nullptr)
        return mine == path;
    return strcmp(mine, path) == 0;
}
