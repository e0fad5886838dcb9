// Shell quoting of names and paths: each becomes one shell word inside double quotes whose
// contents the shell takes literally, a backslash going before every ", $, ` and \.
#pragma once

#include <String.h>

#include <cstddef>
#include <string_view>

// Rewrites item as one such word.
void makeFolderSafe(BString* item);

// The two lists of a selection, its names and its paths, collected entry by entry, each item
// quoted as makeFolderSafe does and separated from the next by a single blank. Both are
// written in one call per entry, so that the quoting of the two stays in one piece of code.
class selection_lists {
public:
    // Makes room for that many entries of usual length, so adding copies nothing twice.
    void reserve(size_t entries);
    void add(std::string_view name, std::string_view path);
    // Moves the lists into names and paths; the object is empty afterwards. A string ends at
    // its first NUL, so an item that holds one ends its list there.
    void finish(BString* names, BString* paths);

private:
    // A list as it is written: its text has room ahead of what is used, so that items are
    // quoted straight into it, and it takes its length when the list is done.
    struct list {
        BString text;
        char* start = nullptr; // of the room in text
        size_t used = 0;
        size_t capacity = 0;
        bool nul = false; // an item held a NUL byte

        // Makes sure that many bytes can be written at start + used.
        char* room(size_t bytes)
        {
            if (capacity - used < bytes)
                grow(bytes);
            return start + used;
        }
        void grow(size_t bytes);
        void finish(BString* into);
    };

    list fNames;
    list fPaths;
};
