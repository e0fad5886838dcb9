// The one command of this program lives in the attribute "sv:command" of its own executable
// file, so every copy of the file carries a command of its own.
#pragma once

#include <Node.h>
#include <String.h>

extern const char kCommandAttribute[]; // "sv:command"

// Add-on role: sets node to the file of the loaded image that holds this code, provided that
// file carries this program's signature (compared exactly, NUL included). Leaves node unset
// otherwise.
void find_own_file(BNode* node);

// Reads the whole attribute into command (any type is accepted). On a failure prints its
// diagnostic through report and answers false; command is then unchanged.
bool read_command(const BNode& node, BString* command,
                  void (*report)(const char* label, status_t status));

// Writes command as the whole attribute (type B_STRING_TYPE, no NUL); answers the count written
// or a negative status.
ssize_t write_command(BNode* node, const BString& command);
