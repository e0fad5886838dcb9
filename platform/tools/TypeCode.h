// A type code written as four characters, as resource descriptions and kit-resources' arguments
// give it: the first character is the most significant byte ('ICON' is 0x49434f4e).
#pragma once

#include <string>

#include <SupportDefs.h>

namespace kit {

// chars holds four characters.
inline type_code type_code_from_chars(const std::string& chars)
{
    return uint32(uint8(chars[0])) << 24 | uint32(uint8(chars[1])) << 16 |
           uint32(uint8(chars[2])) << 8 | uint32(uint8(chars[3]));
}

} // namespace kit
