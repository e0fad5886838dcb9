// The four selection variables, built from the folder and the selection that an add-on call
// hands over.
#pragma once

#include <Entry.h>
#include <Message.h>
#include <String.h>

#include "quoting.h"

// The quoted values of the four placeholders. The two lists are kept as the selection's quoted
// entries, from which a command line is written in one pass; as strings of their own (quoted
// leaf names, or absolute paths, joined by single blanks) they are made the first time they
// are asked for, by the editor that borrows them.
struct selection_vars {
    selection_lists entries;
    BString folder_name;
    BString folder_path;

    BString* file_name_list();
    BString* file_path_list();

private:
    void make_lists();
    bool fListsMade = false;
    BString fFileNameList;
    BString fFilePathList;
};

// Builds the variables from the folder and the "refs" of an add-on message, taking each
// reference out of the message as it is used. On a failure it prints the failing step's
// diagnostic, beeps and answers false.
bool get_selection(entry_ref dir_ref, BMessage* message, selection_vars* vars);
