// The four selection variables, built from the folder and the selection that an add-on call
// hands over.
#pragma once

#include <Entry.h>
#include <Message.h>
#include <String.h>

// The quoted values of the four placeholders.
struct selection_vars {
    BString file_name_list; // quoted leaf names, joined by single blanks
    BString file_path_list; // quoted absolute paths, likewise
    BString folder_name;
    BString folder_path;
};

// Builds the variables from the folder and the "refs" of an add-on message, taking each
// reference out of the message as it is used. On a failure it prints the failing step's
// diagnostic, beeps and answers false.
bool get_selection(entry_ref dir_ref, BMessage* message, selection_vars* vars);
