// What the system knows about a running application.
#pragma once

#include <Entry.h>
#include <OS.h>

#define B_MIME_TYPE_LENGTH 256

enum {
    B_SINGLE_LAUNCH = 0x0,
    B_MULTIPLE_LAUNCH = 0x1,
    B_EXCLUSIVE_LAUNCH = 0x2,
};

struct app_info {
    app_info();

    thread_id thread;
    team_id team;
    uint32 flags;
    entry_ref ref; // the executable file of the running program
    char signature[B_MIME_TYPE_LENGTH];
};
