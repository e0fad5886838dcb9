// Shell quoting of names and paths: each becomes one shell word inside double quotes whose
// contents the shell takes literally, a backslash going before every ", $, ` and \.
#pragma once

#include <String.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Rewrites item as one such word.
void makeFolderSafe(BString* item);

// The two lists of a selection, its names and its paths, collected entry by entry, each item
// quoted as makeFolderSafe does and separated from the next by a single blank. Each name is
// quoted once, and the path of an entry in the selection's folder (the folder's path and the
// name, as a file manager's entries all are) is not quoted again: it is written as the
// folder's path, quoted once for all, and the quoted name. The lists are written from there
// straight into the text that holds them (a command line), or into strings of their own.
class selection_lists {
public:
    // What a list's writing may read and change past the end of its room (write_names).
    static constexpr size_t kSlack = 32;

    // Makes room for that many entries of usual length, so adding copies nothing twice.
    void reserve(size_t entries);
    void add(std::string_view name, std::string_view path);

    // The lists' lengths as written, and their writing at to, which has room for the length
    // and kSlack bytes more; each answers where its list ends. A string ends at its first NUL,
    // so an item that holds one ends its list there.
    size_t names_size() const { return list_size(fNames); }
    size_t paths_size() const { return list_size(fPaths); }
    char* write_names(char* to) const;
    char* write_paths(char* to) const;
    // The lists as strings of their own.
    void finish(BString* names, BString* paths) const;

private:
    // Every entry's quoted name is in fText, followed by its quoted path when that is not the
    // folder's path and the name; fSizes holds, entry by entry, the name's size, with kOwnPath
    // set for an entry with a path of its own, whose size follows.
    static constexpr uint32_t kOwnPath = 0x80000000u;
    struct list {
        size_t items = 0;        // the bytes of the items, each with its blank
        size_t limit = SIZE_MAX; // where its first NUL is
    };

    static size_t list_size(const list& l);
    char* room(size_t bytes); // at the end of fText, with kSlack more that may be read
    static uint32_t item_size(size_t size);
    // A list that ends at a NUL, written whole apart and cut.
    char* write_cut(char* to, const list& l, bool names) const;

    std::unique_ptr<char[]> fText;
    size_t fUsed = 0, fCapacity = 0;
    std::vector<uint32_t> fSizes;
    // The folder's path (with its last slash) as given and quoted (without quotes), once the
    // first entry has shown it; the quoted one with kSlack bytes to spare.
    bool fHaveFolder = false;
    std::string fFolder;
    std::vector<char> fQuotedFolder;
    size_t fQuotedFolderSize = 0;
    list fNames, fPaths;
};
