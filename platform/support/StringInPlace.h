// Long texts written straight into a BString: an extension of the support kit, apart from
// BString's own API, for code that builds texts of many megabytes (a command line of a large
// selection) and must neither have the room filled in first nor the text looked through again.
#pragma once

#include <cstddef>
#include <string_view>

#include <String.h>

namespace kit {

struct StringInPlace {
    // The text as a view, with its length as the string keeps it.
    static std::string_view view(const BString& text) { return text.View(); }
    // Makes room for capacity bytes from text.String() on and answers where they start: the
    // text is kept, the bytes after it are not set (and nothing is filled in).
    static char* room(BString& text, size_t capacity) { return text.Room(capacity); }
    // Ends the text after its first length bytes, which the caller has written and knows to
    // hold no NUL, so they are not looked through again. Other calls between room and this
    // one see only the old length.
    static void set_nul_free_length(BString& text, size_t length) { text.SetNulFreeLength(length); }
};

} // namespace kit
