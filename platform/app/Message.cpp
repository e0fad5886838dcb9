// The store of a message's fields, the typed accessors over it, and the layout of items.
// The flattened form is in MessageFlatten.cpp, printing in MessagePrint.cpp.
#include <Message.h>

#include <cstring>
#include <string>
#include <string_view>

#include "EntryAccess.h"
#include "MessageAccess.h"
#include "MessageFields.h"

namespace kit::message {

namespace {

// Takes the place of the name's length when there is no name, which keeps a null name apart from
// an empty one of length 0.
constexpr uint32 kNoName = 0xFFFFFFFF;

// Numbers are appended as their bytes lie in memory, so the layout follows the machine's byte
// order.
void put_u32(std::string& out, uint32 value) { out.append(reinterpret_cast<char*>(&value), 4); }
void put_u64(std::string& out, uint64 value) { out.append(reinterpret_cast<char*>(&value), 8); }

// Copies the bytes instead of casting the pointer, because a number inside an item need not be
// aligned.
uint64 get_u64(const char* data)
{
    uint64 value;
    memcpy(&value, data, 8);
    return value;
}

} // namespace

std::string encode_ref(const entry_ref& ref)
{
    size_t nameLength = ref.name != nullptr ? strlen(ref.name) : 0;
    std::string out;
    out.reserve(8 + 8 + 4 + nameLength + 4 + kit::EntryAccess::dir_path(ref).size());
    put_u64(out, static_cast<uint64>(ref.device));
    put_u64(out, static_cast<uint64>(ref.directory));
    if (ref.name == nullptr) {
        put_u32(out, kNoName);
    } else {
        put_u32(out, static_cast<uint32>(nameLength));
        out.append(ref.name, nameLength);
    }
    put_u32(out, static_cast<uint32>(kit::EntryAccess::dir_path(ref).size()));
    out += kit::EntryAccess::dir_path(ref);
    return out;
}

// Reads what encode_ref wrote, checking each length before using it. The name and path in parts
// are views into item, so they are good only as long as its bytes are. On false, parts may be
// partly filled.
bool decode_ref(std::string_view item, RefParts* parts)
{
    if (item.size() < 8 + 8 + 4)
        return false;
    parts->device = get_u64(item.data());
    parts->directory = get_u64(item.data() + 8);
    item.remove_prefix(16);
    uint32 nameLength = get_u32(item.data());
    item.remove_prefix(4);
    parts->hasName = nameLength != kNoName;
    if (parts->hasName) {
        // Compared with what is left after the prefix was cut off, so a huge length cannot
        // overflow a sum and slip through.
        if (nameLength > item.size())
            return false;
        parts->name = item.substr(0, nameLength);
        item.remove_prefix(nameLength);
    }
    if (item.size() < 4)
        return false;
    uint32 dirLength = get_u32(item.data());
    item.remove_prefix(4);
    // The folder path must use up the item exactly: bytes left over are refused just like missing
    // ones.
    if (dirLength != item.size())
        return false;
    parts->dirPath = item;
    // Both are C strings on the other side, so a NUL inside would not survive.
    return parts->name.find('\0') == std::string_view::npos &&
           parts->dirPath.find('\0') == std::string_view::npos;
}

// Decides whether the bytes can be an item of the type, so that the typed accessors can rely on
// the form of what AddData stored. Types not listed take any bytes, even none at all.
bool item_fits(type_code type, std::string_view item)
{
    switch (type) {
    case B_BOOL_TYPE:
        return item.size() == 1;
    case B_INT32_TYPE:
    case B_FLOAT_TYPE:
        return item.size() == 4;
    case B_INT64_TYPE:
    case B_POINT_TYPE:
        return item.size() == 8;
    case B_RECT_TYPE:
        return item.size() == 16;
    // The closing NUL is part of the item, which lets FindString hand out the stored bytes as a C
    // string. An empty string is therefore one byte long, and an item of no bytes is refused.
    case B_STRING_TYPE:
    case B_MIME_STRING_TYPE:
        return !item.empty() && item.back() == '\0';
    case B_REF_TYPE: {
        RefParts parts;
        return decode_ref(item, &parts);
    }
    default:
        return true;
    }
}

// The limit counts the bytes without a closing NUL, and an empty name passes.
bool name_fits(std::string_view name)
{
    return name.size() <= kMaxNameLength && name.find('\0') == std::string_view::npos;
}

} // namespace kit::message

using kit::message::Field;

BMessage::Fields::Fields(const Fields& other) : shared(other.shared)
{
    for (const Field& field : other.order)
        Append(field);
}

// The caller has made sure that the name is not there yet, as AddItem does with Find.
Field& BMessage::Fields::Append(Field field)
{
    // The field is made and indexed in a list of its own and then spliced into the order,
    // which cannot fail: when memory runs out, the fields stay as they were.
    std::list<Field> node;
    node.push_back(std::move(field));
    // Splicing moves the node itself and not its contents, so the position stored here stays valid
    // in the other list.
    byName.emplace(node.front().name, node.begin());
    order.splice(order.end(), node);
    return order.back();
}

void BMessage::Fields::Remove(const char* name)
{
    auto it = byName.find(name);
    if (it == byName.end())
        return;
    // The position is read before the index entry that holds it is erased.
    auto node = it->second;
    byName.erase(it);
    order.erase(node);
}

void BMessage::Fields::Clear()
{
    byName.clear();
    order.clear();
    shared.reset();
}

void kit::MessageAccess::share(BMessage& message, std::shared_ptr<const void> object)
{
    message.fFields->shared = std::move(object);
}

const std::shared_ptr<const void>& kit::MessageAccess::shared(const BMessage& message)
{
    return message.fFields->shared;
}

BMessage::BMessage() : fFields(std::make_unique<Fields>()) {}

BMessage::BMessage(uint32 what_) : what(what_), fFields(std::make_unique<Fields>()) {}

BMessage::BMessage(const BMessage& other)
    : what(other.what), fFields(std::make_unique<Fields>(*other.fFields))
{
}

BMessage& BMessage::operator=(const BMessage& other)
{
    if (this == &other)
        return *this;
    // The copy is made aside first, so a copy that runs out of memory leaves this message as
    // it was.
    auto fields = std::make_unique<Fields>(*other.fFields);
    fFields = std::move(fields);
    what = other.what;
    return *this;
}

BMessage::~BMessage() = default;

// Checks name, size and form before anything is stored, so a refused call leaves the message
// unchanged. Null data is accepted only with a size of 0, and a size must fit in 32 bits.
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
    if (name == nullptr || numBytes < 0 || (data == nullptr && numBytes > 0) ||
        static_cast<uint64>(numBytes) > UINT32_MAX || !kit::message::name_fits(name))
        return B_BAD_VALUE;
    // This is the wildcard of the lookups; a field stored under it could not be told from a search
    // for all types.
    if (type == B_ANY_TYPE)
        return B_BAD_TYPE;
    std::string_view bytes(static_cast<const char*>(data), static_cast<size_t>(numBytes));
    if (!kit::message::item_fits(type, bytes))
        return B_BAD_VALUE;
    return AddItem(name, type, std::string(bytes));
}

// Expects a name and an item that were checked already, and takes over the item's memory. All
// items of a field share the type of the first: adding an int32 to a field of strings gives
// B_BAD_TYPE.
status_t BMessage::AddItem(const char* name, type_code type, std::string&& item)
{
    Field* field = fFields->Find(name);
    if (field == nullptr) {
        // A field comes with its first item, never without one.
        Field added{name, type, {}};
        added.items.push_back(std::move(item));
        fFields->Append(std::move(added));
        return B_OK;
    }
    if (field->type != type)
        return B_BAD_TYPE;
    field->items.push_back(std::move(item));
    return B_OK;
}

// Hands out a pointer into the message's own store, without a copy. It is good only until the
// field is changed or the message is emptied, assigned to or destroyed. The checks run from name
// to type to index, so the status tells which of them failed first.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
    if (name == nullptr || data == nullptr)
        return B_BAD_VALUE;
    const Field* field = fFields->Find(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || static_cast<size_t>(index) >= field->items.size())
        return B_BAD_INDEX;
    const std::string& item = field->items[static_cast<size_t>(index)];
    *data = item.data();
    if (numBytes != nullptr)
        *numBytes = static_cast<ssize_t>(item.size());
    return B_OK;
}

// The items after the removed one move down: with three items, removing index 0 makes the old
// index 1 the new 0. A loop that removes as it goes must allow for that.
status_t BMessage::RemoveData(const char* name, int32 index)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    Field* field = fFields->Find(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (index < 0 || static_cast<size_t>(index) >= field->items.size())
        return B_BAD_INDEX;
    // The last item takes its field along, so that no field stays behind without items and the
    // name can be used again with another type.
    if (field->items.size() == 1)
        fFields->Remove(name);
    else
        field->items.erase(field->items.begin() + index);
    return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    // Looked up first because Fields::Remove gives no sign when the name is unknown.
    if (fFields->Find(name) == nullptr)
        return B_NAME_NOT_FOUND;
    fFields->Remove(name);
    return B_OK;
}

// Only the fields go; what keeps its value.
status_t BMessage::MakeEmpty()
{
    fFields->Clear();
    return B_OK;
}

bool BMessage::IsEmpty() const { return fFields->order.empty(); }

// Counts fields and not items: one name with five items counts once.
int32 BMessage::CountNames(type_code type) const
{
    int32 count = 0;
    for (const Field& field : fFields->order) {
        if (type == B_ANY_TYPE || field.type == type)
            ++count;
    }
    return count;
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const
{
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* field = fFields->Find(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (type != nullptr)
        *type = field->type;
    if (count != nullptr)
        *count = static_cast<int32>(field->items.size());
    return B_OK;
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
    // FindData refuses a null data pointer, so it needs a place to write to even though the result
    // is not used.
    const void* data = nullptr;
    return FindData(name, type, index, &data, nullptr) == B_OK;
}

namespace {

// Finds an item of a fixed-size type and copies it out.
template <typename T>
status_t find_value(const BMessage& message, const char* name, type_code type, int32 index,
                    T* value)
{
    if (value == nullptr)
        return B_BAD_VALUE;
    const void* data = nullptr;
    ssize_t size = 0;
    status_t status = message.FindData(name, type, index, &data, &size);
    if (status != B_OK)
        return status;
    // The copy below always reads sizeof(T) bytes, so an item of any other size must stop here. On
    // every failure *value is left as it was.
    if (size != static_cast<ssize_t>(sizeof(T)))
        return B_BAD_DATA;
    memcpy(value, data, sizeof(T));
    return B_OK;
}

} // namespace

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (ref == nullptr || name == nullptr || !kit::message::name_fits(name))
        return B_BAD_VALUE;
    // An encoded reference decodes again unless its folder path holds a NUL (its name, a C
    // string, cannot), so only that is looked for; the item goes into the field as it is.
    if (kit::EntryAccess::dir_path(*ref).find('\0') != std::string::npos)
        return B_BAD_VALUE;
    std::string item = kit::message::encode_ref(*ref);
    if (item.size() > UINT32_MAX)
        return B_BAD_VALUE;
    return AddItem(name, B_REF_TYPE, std::move(item));
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    const void* data = nullptr;
    ssize_t size = 0;
    status_t status = FindData(name, B_REF_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    kit::message::RefParts parts;
    if (!kit::message::decode_ref({static_cast<const char*>(data), static_cast<size_t>(size)},
                                  &parts))
        return B_BAD_DATA;
    // The reference is filled in place, in the room it has: one read again and again (as the
    // add-on entries read "refs") takes no memory per item. What needs memory is made before
    // anything changes, so running out of it leaves the reference as it was.
    std::string dirPath;
    bool newDirPath = parts.dirPath.size() > kit::EntryAccess::dir_path(*ref).capacity();
    if (newDirPath)
        dirPath.assign(parts.dirPath);
    if (parts.hasName) {
        std::string leaf;
        char room[B_FILE_NAME_LENGTH];
        const char* leafName = room;
        if (parts.name.size() < sizeof(room)) {
            memcpy(room, parts.name.data(), parts.name.size());
            room[parts.name.size()] = '\0';
        } else {
            leaf.assign(parts.name);
            leafName = leaf.c_str();
        }
        status = ref->set_name(leafName);
        if (status != B_OK)
            return status;
    } else {
        ref->set_name(nullptr);
    }
    if (newDirPath)
        kit::EntryAccess::dir_path(*ref).swap(dirPath);
    else
        kit::EntryAccess::dir_path(*ref).assign(parts.dirPath);
    ref->device = static_cast<dev_t>(parts.device);
    ref->directory = static_cast<ino_t>(parts.directory);
    return B_OK;
}

// The point is stored as it lies in memory. item_fits asks for 8 bytes, so a BPoint of another
// size would be refused with B_BAD_VALUE.
status_t BMessage::AddPoint(const char* name, BPoint point)
{
    return AddData(name, B_POINT_TYPE, &point, sizeof point);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
    return find_value(*this, name, B_POINT_TYPE, index, point);
}

// As with points, the memory of the rectangle is the item, and it must be 16 bytes long.
status_t BMessage::AddRect(const char* name, BRect rect)
{
    return AddData(name, B_RECT_TYPE, &rect, sizeof rect);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
    return find_value(*this, name, B_RECT_TYPE, index, rect);
}

status_t BMessage::AddString(const char* name, const char* string)
{
    if (string == nullptr)
        return B_BAD_VALUE;
    // The NUL is counted in: "abc" is stored as 4 bytes.
    return AddData(name, B_STRING_TYPE, string, static_cast<ssize_t>(strlen(string) + 1));
}

status_t BMessage::AddString(const char* name, const BString& string)
{
    return AddData(name, B_STRING_TYPE, string.String(), string.Length() + 1);
}

// The string belongs to the message, under the same limits as a pointer from FindData; the BString
// form below makes a copy that can be kept.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
    if (string == nullptr)
        return B_BAD_VALUE;
    const void* data = nullptr;
    status_t status = FindData(name, B_STRING_TYPE, index, &data, nullptr);
    if (status == B_OK)
        *string = static_cast<const char*>(data);
    return status;
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
    if (string == nullptr)
        return B_BAD_VALUE;
    const char* text = nullptr;
    status_t status = FindString(name, index, &text);
    if (status == B_OK)
        string->SetTo(text);
    return status;
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
    return AddData(name, B_INT32_TYPE, &value, sizeof value);
}

// When nothing is found *value is not written, so a caller can set a default beforehand.
status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
    return find_value(*this, name, B_INT32_TYPE, index, value);
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
    return AddData(name, B_INT64_TYPE, &value, sizeof value);
}

status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const
{
    return find_value(*this, name, B_INT64_TYPE, index, value);
}

status_t BMessage::AddBool(const char* name, bool value)
{
    // Stored as a byte of 0 or 1, so the item has the one byte item_fits expects whatever the size
    // of bool.
    uint8 byte = value ? 1 : 0;
    return AddData(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
    if (value == nullptr)
        return B_BAD_VALUE;
    // Read as a byte and then compared, because copying a byte other than 0 or 1 straight into a
    // bool would be undefined; here it counts as true.
    uint8 byte = 0;
    status_t status = find_value(*this, name, B_BOOL_TYPE, index, &byte);
    if (status == B_OK)
        *value = byte != 0;
    return status;
}

status_t BMessage::AddFloat(const char* name, float value)
{
    return AddData(name, B_FLOAT_TYPE, &value, sizeof value);
}

// Floats and int32s are both 4 bytes, but the type is compared first, so asking for a float in an
// int32 field gives B_BAD_TYPE and not reinterpreted bits.
status_t BMessage::FindFloat(const char* name, int32 index, float* value) const
{
    return find_value(*this, name, B_FLOAT_TYPE, index, value);
}
