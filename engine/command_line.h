// Turning a command text into the line the shell runs: quoting of names and paths, the four
// selection variables built from a folder and a selection, and their insertion.
#pragma once

#include <Entry.h>
#include <Message.h>
#include <String.h>

#include <string>
#include <string_view>

// Rewrites item as one shell word inside double quotes whose contents the shell takes
// literally: a backslash goes before every ", $, ` and \.
void makeFolderSafe(BString* item);

// Replaces every occurrence of placeholder in text by value, in one pass from the start: text
// that a replacement inserts is never searched again, so this ends for every value and takes
// time linear in the text and the values.
void str_replace(BString* text, const char* placeholder, const char* value);

// The quoted values of the four placeholders.
struct selection_vars {
    BString file_name_list; // quoted leaf names, joined by single blanks
    BString file_path_list; // quoted absolute paths, likewise
    BString folder_name;
    BString folder_path;
};

// Collects the two lists entry by entry, each name and path quoted as makeFolderSafe does.
class selection_lists {
public:
    // Makes room for that many entries of usual length, so adding copies nothing twice.
    void reserve(size_t entries);
    void add(std::string_view name, std::string_view path);
    // Moves the lists into vars; the object is empty afterwards.
    void finish(selection_vars* vars);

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

// Builds the variables from the folder and the "refs" of an add-on message, taking each
// reference out of the message as it is used. On a failure it prints the failing step's
// diagnostic, beeps and answers false.
bool get_selection(entry_ref dir_ref, BMessage* message, selection_vars* vars);

// The four passes, always in this order: file names, file paths, folder name, folder path.
void insert_variables(BString* command, const BString& file_name_list,
                      const BString& file_path_list, const BString& folder_name,
                      const BString& folder_path);
inline void insert_variables(BString* command, const selection_vars& vars)
{
    insert_variables(command, vars.file_name_list, vars.file_path_list, vars.folder_name,
                     vars.folder_path);
}

// Hands a line to the shell; returns when the shell has finished. Its result is not looked at.
void hand_to_shell(const BString& line);
// Expands the command and hands it to the shell.
void expand_and_run(BString command, const selection_vars& vars);
