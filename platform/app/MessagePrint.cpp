// Printing a message: its what-code, then every field with its type, count and items.
#include <Message.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "MessageFields.h"

namespace {

// A type code as its four characters when they are printable, else in hexadecimal.
std::string type_text(uint32 code)
{
    // The longer form is the hexadecimal one: 0x, eight digits and the NUL make 11 bytes, so 16
    // never cut a result short.
    char text[16];
    // The high byte comes first, the order in which a multi-character constant is read: 0x5F4B5154
    // splits into 5F, 4B, 51, 54 and prints as '_KQT'.
    unsigned char bytes[4] = {
        static_cast<unsigned char>(code >> 24), static_cast<unsigned char>(code >> 16),
        static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    // One byte outside 0x20 to 0x7E turns the whole code to hexadecimal, so a what-code of 0
    // prints as 0x00000000.
    bool printable = true;
    for (unsigned char byte : bytes)
        printable = printable && byte >= 0x20 && byte < 0x7F;
    if (printable)
        snprintf(text, sizeof text, "'%c%c%c%c'", bytes[0], bytes[1], bytes[2], bytes[3]);
    else
        snprintf(text, sizeof text, "0x%08" PRIx32, code);
    return text;
}

} // namespace

using kit::message::Field;

void BMessage::PrintToStream() const
{
    printf("BMessage(%s) {\n", type_text(what).c_str());
    for (const Field& field : fFields->order) {
        printf("    %s, type = %s, count = %zu\n", field.name.c_str(),
               type_text(field.type).c_str(), field.items.size());
        for (size_t i = 0; i < field.items.size(); ++i) {
            // The fixed-size cases below copy without looking at the length. They rely on the rule
            // of item_fits, which read_field applies to each item it reads, that such an item has
            // exactly its type's size.
            const std::string& item = field.items[i];
            printf("        [%zu] ", i);
            switch (field.type) {
            case B_BOOL_TYPE:
                printf("%s\n", item[0] != 0 ? "true" : "false");
                break;
            case B_INT32_TYPE: {
                int32 value;
                // Copied rather than read through a cast pointer, since the string's bytes are no
                // int32 object and need not be aligned like one.
                memcpy(&value, item.data(), sizeof value);
                printf("%" PRId32 "\n", value);
                break;
            }
            case B_INT64_TYPE: {
                int64 value;
                memcpy(&value, item.data(), sizeof value);
                printf("%" PRId64 "\n", value);
                break;
            }
            case B_FLOAT_TYPE: {
                float value;
                memcpy(&value, item.data(), sizeof value);
                printf("%g\n", static_cast<double>(value));
                break;
            }
            case B_POINT_TYPE: {
                BPoint point;
                memcpy(&point, item.data(), sizeof point);
                printf("BPoint(x:%g, y:%g)\n", static_cast<double>(point.x),
                       static_cast<double>(point.y));
                break;
            }
            case B_RECT_TYPE: {
                BRect rect;
                memcpy(&rect, item.data(), sizeof rect);
                printf("BRect(l:%g, t:%g, r:%g, b:%g)\n", static_cast<double>(rect.left),
                       static_cast<double>(rect.top), static_cast<double>(rect.right),
                       static_cast<double>(rect.bottom));
                break;
            }
            case B_STRING_TYPE:
            case B_MIME_STRING_TYPE:
                // Printing ends at the first NUL, so the one stored at the end of a string item
                // does not show.
                printf("\"%s\"\n", item.c_str());
                break;
            case B_REF_TYPE: {
                // The views in parts point into item, which outlives the call below. They carry no
                // NUL of their own and are therefore printed with an explicit length.
                kit::message::RefParts parts;
                kit::message::decode_ref(item, &parts);
                printf("entry_ref(device:%" PRIu64 ", directory:%" PRIu64 ", dir_path:\"%.*s\", "
                       "name:%s%.*s%s)\n",
                       parts.device, parts.directory, static_cast<int>(parts.dirPath.size()),
                       parts.dirPath.data(), parts.hasName ? "\"" : "(none)",
                       static_cast<int>(parts.name.size()), parts.name.data(),
                       parts.hasName ? "\"" : "");
                break;
            }
            default: {
                printf("%zu bytes:", item.size());
                // At most 32 bytes are shown: an item of 40 bytes prints its size, 32 pairs of hex
                // digits and then the three dots.
                size_t shown = std::min<size_t>(item.size(), 32);
                for (size_t b = 0; b < shown; ++b)
                    printf(" %02x", static_cast<unsigned char>(item[b]));
                printf("%s\n", shown < item.size() ? " ..." : "");
                break;
            }
            }
        }
    }
    printf("}\n");
}
