// What the parts of BMessage share: the store of fields (Message.cpp), the flattened form
// (MessageFlatten.cpp) and printing (MessagePrint.cpp).
//
// An item holds the value in this machine's layout (little-endian, IEEE floats); a string item
// ends with its NUL; a ref item is
//   uint64 device, uint64 directory, uint32 name length (0xFFFFFFFF for none), name,
//   uint32 directory path length, directory path.
#pragma once

#include <Message.h>

#include <bit>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

static_assert(std::endian::native == std::endian::little,
              "items and the flattened form use this machine's little-endian layout");

namespace kit::message {

constexpr size_t kMaxNameLength = 255;

// Items are raw bytes in a deque, so that draining a field from its front (as the add-on
// entries do with "refs") costs constant time per item.
struct Field {
    std::string name;
    type_code type = 0;
    std::deque<std::string> items;
};

inline uint32 get_u32(const char* data)
{
    uint32 value;
    memcpy(&value, data, 4);
    return value;
}

std::string encode_ref(const entry_ref& ref);

// The parts of a ref item; the views point into the item.
struct RefParts {
    uint64 device = 0;
    uint64 directory = 0;
    bool hasName = false;
    std::string_view name;
    std::string_view dirPath;
};

// False when the bytes are not exactly one ref.
bool decode_ref(std::string_view item, RefParts* parts);

// Whether bytes can be an item of the type: fixed-size types must have their exact size, a
// string must end with its NUL, a ref must decode.
bool item_fits(type_code type, std::string_view item);

// At most kMaxNameLength bytes, no NUL.
bool name_fits(std::string_view name);

class Source;

} // namespace kit::message

// Fields live in a list in insertion order, with a hash index by name. Every change either
// happens whole or leaves the fields as they were, also when memory runs out.
struct BMessage::Fields {
    using Field = kit::message::Field;

    Fields() = default;
    Fields(const Fields& other);
    Fields& operator=(const Fields&) = delete;

    std::list<Field> order;
    // Keys view the names held in the list's nodes, which never move.
    std::unordered_map<std::string_view, std::list<Field>::iterator> byName;
    // What the message shares with its sender beside its fields (MessageAccess.h).
    std::shared_ptr<const void> shared;

    Field* Find(const char* name)
    {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : &*it->second;
    }
    const Field* Find(const char* name) const { return const_cast<Fields*>(this)->Find(name); }

    Field& Append(Field field);
    void Remove(const char* name);
    void Clear();

    // Reads a flattened message (MessageFlatten.cpp).
    status_t Unflatten(kit::message::Source& in, uint32* what);
};
