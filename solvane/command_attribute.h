// The one command of this program lives in the attribute "sv:command" of its own executable
// file, so every copy of the file carries a command of its own.
#pragma once

#include <Node.h>
#include <String.h>

extern const char kCommandAttribute[]; // "sv:command"

// Add-on role: sets node (and ref) to the file of the loaded image that holds this code,
// provided that file carries this program's signature (compared exactly, NUL included). Leaves
// node unset otherwise.
void find_own_file(BNode* node, entry_ref* ref);

// Reads the whole attribute into command (any type is accepted). On a failure prints its
// diagnostic through report and answers its status; command is then unchanged.
status_t read_command(const BNode& node, BString* command,
                      void (*report)(const char* label, status_t status));

// Writes command as the whole attribute (type B_STRING_TYPE, no NUL) of the file that is at
// file's name now: node is set to it again first, since the file the window opened may have
// been replaced meanwhile (a new copy moved over it, as an upgrade does), and the command
// belongs to the file the user sees. Answers the count written or a negative status.
ssize_t write_command(BNode* node, const entry_ref& file, const BString& command);

// Says on standard error, naming the file, when status tells that its file system keeps no
// extended attributes, which is where the command lives.
void explain_attribute_failure(const entry_ref& file, status_t status);
