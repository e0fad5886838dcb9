// Long texts in strings: looked at where they lie, and written straight into the string's own
// buffer (LockBuffer, then UnlockBuffer with the length written), never filled in first nor
// looked through again. A command line of a large selection is many megabytes.
#pragma once

#include <String.h>

#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string_view>

// The text where the string keeps it, with the string's length.
inline std::string_view text_of(const BString& text)
{
    return {text.String(), static_cast<size_t>(text.Length())};
}

// Room for length bytes from text->String() on, to be ended with text->UnlockBuffer(n) for the
// n bytes written. A string's length is an int32, so a text of more than 2 GiB (only a
// selection of millions of long paths gives one) cannot be made: it is refused as memory
// that cannot be had is, and ends the program naming the reason.
inline char* lock_room(BString* text, size_t length)
{
    if (length > static_cast<size_t>(INT32_MAX))
        throw std::length_error("a text of more than 2 GiB, longer than a string holds");
    return text->LockBuffer(static_cast<int32>(length));
}
