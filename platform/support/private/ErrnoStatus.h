// The one place where errno values become status codes of the kits.
#pragma once

#include <SupportDefs.h>

namespace kit {

// Maps every errno value to a status: the kits' own code where one fits (ENOENT is
// B_ENTRY_NOT_FOUND, EACCES B_PERMISSION_DENIED, ...), else B_POSIX_ERROR_BASE + error.
// 0 maps to B_OK.
status_t status_from_errno(int error);

} // namespace kit
