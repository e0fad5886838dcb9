// Message codes of the application kit.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
    B_QUIT_REQUESTED = '_QRQ',
    B_READY_TO_RUN = '_RTR',
    B_ARGV_RECEIVED = '_ARG',
    B_REFS_RECEIVED = 'RREF',
};
