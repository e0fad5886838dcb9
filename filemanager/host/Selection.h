// The selection the host hands to an add-on: one reference per path, made only once every path
// is known to name an entry that exists, since a file manager never passes one that does not.
#pragma once

#include <Message.h>

#include <string>

#include "HostArguments.h"

namespace host {

// Checks the paths in their order and adds their references to message under "refs", in the
// same order; *folder is the real path of the first one's folder. Fails with what is wrong
// with the first path that fails: "PATH: " and the system's text for a path that
// names nothing; "PATH: cannot be named" for one that exists but cannot be referred to (looked
// at only once every path is known to exist).
//
// Each folder is resolved once. A folder from which many entries are selected is listed once
// instead of each entry being looked up, as the file manager that passes them has done.
kit::Result add_selection(const path_list& paths, BMessage* message, std::string* folder);

} // namespace host
