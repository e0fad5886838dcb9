// Basic types and constants shared by every kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include <Errors.h>

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

using status_t = int32;
using bigtime_t = int64;
using type_code = uint32;
using thread_id = int32;
using team_id = int32;
using image_id = int32;

// Four-character codes such as 'save' are written as multi-character literals; the kits
// rely on the compiler's usual big-endian packing of them ('abcd' == 0x61626364).

// Marks what an image exports (its add-on entry points); everything else in an image is
// hidden.
#define _EXPORT __attribute__((visibility("default")))
