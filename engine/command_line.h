// Turning a command text into the line the shell runs: the insertion of the four selection
// variables, and the hand-over to the shell.
#pragma once

#include <String.h>

#include "selection.h"

// Replaces every occurrence of placeholder in text by value, in one pass from the start: text
// that a replacement inserts is never searched again, so this ends for every value and takes
// time linear in the text and the values.
void str_replace(BString* text, const char* placeholder, const char* value);

// The four passes, always in this order: file names, file paths, folder name, folder path.
void insert_variables(BString* command, const BString& file_name_list,
                      const BString& file_path_list, const BString& folder_name,
                      const BString& folder_path);
// The same with the selection's own variables: its lists are written into the line straight
// from its quoted entries.
void insert_variables(BString* command, const selection_vars& vars);

// Hands a line to the shell; returns when the shell has finished. Its result is not looked at.
void hand_to_shell(const BString& line);
// Expands the command and hands it to the shell.
void expand_and_run(BString command, const selection_vars& vars);
