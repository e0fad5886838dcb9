// What the dynamic loader said about the last load_add_on that failed on the calling thread,
// for the add-on host to show beside the status. Empty after a load that succeeded; the text
// stays valid until the thread's next load_add_on.
#pragma once

namespace kit {

const char* last_load_error();

} // namespace kit
