#include "Selection.h"

#include <Entry.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <Posix.h>

#include "EntryAccess.h"
#include "RefMaker.h"

namespace host {

namespace {

// From this many entries on, listing their folder is cheaper than looking up each.
constexpr size_t kListFrom = 64;

// The leaf of path when it names the entry that the listing of its folder calls ref.name: the
// path ends in that name (or is that name), so no link is followed at its end and no "." or
// ".." stands there; and it is short enough for the system to look it up. Empty otherwise.
std::string_view listed_leaf(std::string_view path, const entry_ref& ref)
{
    std::string_view leaf(ref.name);
    if (leaf == "." || leaf == ".." || path.size() >= PATH_MAX || path.size() < leaf.size() ||
        path.compare(path.size() - leaf.size(), leaf.size(), leaf.data(), leaf.size()) != 0)
        return std::string_view();
    if (path.size() != leaf.size() && path[path.size() - leaf.size() - 1] != '/')
        return std::string_view();
    return path.substr(path.size() - leaf.size());
}

// The names that a folder lists, kept in an open-addressed table for looking up each selected
// name.
class folder_listing {
public:
    // Reads at most limit names of folder, so that a few entries of a huge folder never cost a
    // walk through all of it; expected is about how many there are.
    void read(const std::string& folder, size_t limit, size_t expected)
    {
        // A lookup needs the right to search the folder; its listing would not.
        if (faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0)
            return;
        kit::UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() < 0)
            return;
        // Each name goes into the table as it is read: straight from the kernel, in large
        // blocks, since the C library's readdir adds a call and a strlen for each name (a sixth
        // of the time of a large folder's listing).
        fNames.reserve(32 * expected);
        size_table(expected);
        std::vector<char> block(256 * 1024);
        for (size_t count = 0; count < limit;) {
            ssize_t got = kit::retry_interrupted(
                [&] { return getdents64(dir.Get(), block.data(), block.size()); });
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got && count < limit; count++) {
                const auto* entry = reinterpret_cast<const dirent64*>(block.data() + at);
                at += entry->d_reclen;
                size_t room = entry->d_reclen - offsetof(dirent64, d_name);
                if (!store(std::string_view(entry->d_name, strnlen(entry->d_name, room))))
                    return;
            }
        }
    }

    // Whether the folder lists that name; false also when it could not be listed.
    bool holds(std::string_view name) const
    {
        if (fTable.empty())
            return false;
        uint32_t hash = hash_of(name);
        for (size_t at = hash & fMask; fTable[at].offset != kFree; at = (at + 1) & fMask) {
            if (fTable[at].hash == hash && stored_as(fTable[at].offset, name))
                return true;
        }
        return false;
    }

private:
    static constexpr uint32_t kFree = UINT32_MAX;

    // Puts a name into the table; false when the table can take no more.
    bool store(std::string_view name)
    {
        if (fNames.size() + name.size() + 1 > kFree)
            return false;
        if (2 * (fCount + 1) > fTable.size())
            size_table(2 * fCount);
        auto offset = static_cast<uint32_t>(fNames.size());
        fNames.insert(fNames.end(), name.begin(), name.end());
        fNames.push_back('\0');
        put({hash_of(name), offset});
        fCount++;
        return true;
    }

    // Eight bytes a name: the table of a large folder stays small.
    struct slot {
        uint32_t hash = 0;
        uint32_t offset = kFree; // of the name in fNames
    };

    // Whether the name stored at offset is name: its bytes, then its NUL (no length is
    // stored, and none need be measured).
    bool stored_as(uint32_t offset, std::string_view name) const
    {
        return fNames.size() - offset > name.size() &&
               memcmp(fNames.data() + offset, name.data(), name.size()) == 0 &&
               fNames[offset + name.size()] == '\0';
    }

    static uint32_t hash_of(std::string_view name)
    {
        size_t hash = std::hash<std::string_view>()(name);
        return static_cast<uint32_t>(hash ^ (hash >> 32));
    }

    // Room for at least count names, at most two thirds full.
    void size_table(size_t count)
    {
        size_t size = 16;
        while (size < count + count / 2)
            size *= 2;
        std::vector<slot> old;
        old.swap(fTable);
        fTable.assign(size, slot());
        fMask = size - 1;
        for (const slot& s : old) {
            if (s.offset != kFree)
                put(s);
        }
    }

    void put(slot s)
    {
        size_t at = s.hash & fMask;
        while (fTable[at].offset != kFree)
            at = (at + 1) & fMask;
        fTable[at] = s;
    }

    std::vector<char> fNames; // the names, each ended by a NUL
    std::vector<slot> fTable;
    size_t fMask = 0;
    size_t fCount = 0; // names in the table
};

} // namespace

kit::Result add_selection(const path_list& paths, BMessage* message, std::string* folder)
{
    kit::ref_maker maker;
    std::vector<status_t> named(paths.size());
    // For each path in the listed folder, the length of its leaf; 0 for the others.
    std::vector<size_t> listed(paths.size(), 0);
    std::string listed_folder;
    folder->clear();
    entry_ref ref;
    // Makes and adds the reference of path i; answers whether the path ends in the name that
    // a listing of its folder shows.
    auto make = [&](size_t i) {
        named[i] = maker.make(paths.c_str(i), &ref);
        if (named[i] != B_OK)
            return false;
        message->AddRef("refs", &ref);
        if (i == 0)
            *folder = kit::EntryAccess::dir_path(ref);
        std::string_view leaf = listed_leaf(paths[i], ref);
        if (!leaf.empty() && kit::EntryAccess::dir_path(ref) == listed_folder)
            listed[i] = leaf.size();
        return !leaf.empty();
    };
    // The folder of the selection (a file manager's is all in one) is listed instead of each
    // entry being looked up; entries of other folders are looked up one by one.
    size_t next = 0;
    while (next < paths.size() && listed_folder.empty()) {
        size_t i = next++;
        if (make(i) && paths.size() - i >= kListFrom) {
            listed_folder = kit::EntryAccess::dir_path(ref);
            listed[i] = listed_leaf(paths[i], ref).size();
        }
    }
    folder_listing listing;
    if (!listed_folder.empty()) {
        // The listing takes longest, so it starts at once, here; the rest of the references
        // are made meanwhile on a thread of their own.
        std::thread rest([&make, next, &paths] {
            for (size_t i = next; i < paths.size(); i++)
                make(i);
        });
        listing.read(listed_folder, 8 * paths.size() + 1024, paths.size() - next + 1);
        rest.join();
    }
    struct stat st;
    for (size_t i = 0; i < paths.size(); i++) {
        std::string_view path = paths[i];
        bool found = listed[i] != 0 && listing.holds(path.substr(path.size() - listed[i]));
        if (!found && lstat(paths.c_str(i), &st) != 0)
            return kit::Result::fail(std::string(path) + ": " + strerror(errno));
    }
    for (size_t i = 0; i < paths.size(); i++) {
        if (named[i] != B_OK)
            return kit::Result::fail(std::string(paths[i]) + ": cannot be named");
    }
    return kit::Result::done();
}

} // namespace host
