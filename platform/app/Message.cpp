// Fields live in a list in insertion order, with a hash index by name. Items are raw bytes in a
// deque, so that draining a field from its front (as the add-on entries do with "refs") costs
// constant time per item.
//
// The flattened form, all integers little-endian and fixed-width:
//   magic "FMS1", uint32 what, uint32 field count, then per field
//   uint32 type, uint32 name length, name bytes (no NUL), uint32 item count (at least 1),
//   and per item uint32 length and the item's bytes.
// An item holds the value in this machine's layout (little-endian, IEEE floats); a string
// item ends with its NUL; a ref item is
//   uint64 device, uint64 directory, uint32 name length (0xFFFFFFFF for none), name,
//   uint32 directory path length, directory path.
#include <Message.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

static_assert(std::endian::native == std::endian::little,
              "items and the flattened form use this machine's little-endian layout");

namespace {

constexpr char kMagic[4] = {'F', 'M', 'S', '1'};
constexpr size_t kMaxNameLength = 255;
constexpr uint32 kNoName = 0xFFFFFFFF;
// A stream is read in pieces of this size, so a length that the stream does not back up
// fails at its end instead of allocating the claimed amount at once.
constexpr size_t kReadChunk = 64 * 1024;
// The smallest flattened item: its length alone.
constexpr size_t kMinItemSize = 4;

struct Field {
    std::string name;
    type_code type = 0;
    std::deque<std::string> items;
};

void put_u32(std::string& out, uint32 value) { out.append(reinterpret_cast<char*>(&value), 4); }
void put_u64(std::string& out, uint64 value) { out.append(reinterpret_cast<char*>(&value), 8); }

uint32 get_u32(const char* data)
{
    uint32 value;
    memcpy(&value, data, 4);
    return value;
}

uint64 get_u64(const char* data)
{
    uint64 value;
    memcpy(&value, data, 8);
    return value;
}

std::string encode_ref(const entry_ref& ref)
{
    std::string out;
    put_u64(out, static_cast<uint64>(ref.device));
    put_u64(out, static_cast<uint64>(ref.directory));
    if (ref.name == nullptr) {
        put_u32(out, kNoName);
    } else {
        size_t length = strlen(ref.name);
        put_u32(out, static_cast<uint32>(length));
        out.append(ref.name, length);
    }
    put_u32(out, static_cast<uint32>(ref.dir_path.size()));
    out += ref.dir_path;
    return out;
}

// Splits a ref item into its parts; false when the bytes are not exactly one ref.
struct RefParts {
    uint64 device = 0;
    uint64 directory = 0;
    bool hasName = false;
    std::string_view name;
    std::string_view dirPath;
};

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
        if (nameLength > item.size())
            return false;
        parts->name = item.substr(0, nameLength);
        item.remove_prefix(nameLength);
    }
    if (item.size() < 4)
        return false;
    uint32 dirLength = get_u32(item.data());
    item.remove_prefix(4);
    if (dirLength != item.size())
        return false;
    parts->dirPath = item;
    // Both are C strings on the other side, so a NUL inside would not survive.
    return parts->name.find('\0') == std::string_view::npos &&
           parts->dirPath.find('\0') == std::string_view::npos;
}

// Whether bytes can be an item of the type: fixed-size types must have their exact size, a
// string must end with its NUL, a ref must decode.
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

bool name_fits(std::string_view name)
{
    return name.size() <= kMaxNameLength && name.find('\0') == std::string_view::npos;
}

std::string type_text(uint32 code)
{
    char text[16];
    unsigned char bytes[4] = {
        static_cast<unsigned char>(code >> 24), static_cast<unsigned char>(code >> 16),
        static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
    bool printable = true;
    for (unsigned char byte : bytes)
        printable = printable && byte >= 0x20 && byte < 0x7F;
    if (printable)
        snprintf(text, sizeof text, "'%c%c%c%c'", bytes[0], bytes[1], bytes[2], bytes[3]);
    else
        snprintf(text, sizeof text, "0x%08" PRIx32, code);
    return text;
}

// The source of an unflatten: reads exactly the bytes asked for, or fails.
class Source {
public:
    virtual ~Source() = default;
    virtual status_t Read(void* buffer, size_t size) = 0;
    virtual status_t ReadItem(std::string* item, size_t size) = 0;
    // An upper bound of the bytes still to come, to refuse counts that cannot be backed.
    virtual size_t Remaining() const = 0;

    status_t ReadU32(uint32* value)
    {
        char bytes[4];
        status_t status = Read(bytes, 4);
        if (status == B_OK)
            *value = get_u32(bytes);
        return status;
    }
};

class BufferSource : public Source {
public:
    BufferSource(const char* data, size_t size) : fRest(data, data == nullptr ? 0 : size) {}

    status_t Read(void* buffer, size_t size) override
    {
        if (size > fRest.size())
            return B_BAD_DATA;
        memcpy(buffer, fRest.data(), size);
        fRest.remove_prefix(size);
        return B_OK;
    }
    status_t ReadItem(std::string* item, size_t size) override
    {
        if (size > fRest.size())
            return B_BAD_DATA;
        item->assign(fRest.data(), size);
        fRest.remove_prefix(size);
        return B_OK;
    }
    size_t Remaining() const override { return fRest.size(); }

private:
    std::string_view fRest;
};

class StreamSource : public Source {
public:
    explicit StreamSource(BDataIO* stream) : fStream(stream) {}

    status_t Read(void* buffer, size_t size) override
    {
        char* at = static_cast<char*>(buffer);
        while (size > 0) {
            ssize_t got = fStream->Read(at, size);
            if (got < 0)
                return static_cast<status_t>(got);
            if (got == 0)
                return B_BAD_DATA;
            at += got;
            size -= static_cast<size_t>(got);
        }
        return B_OK;
    }
    status_t ReadItem(std::string* item, size_t size) override
    {
        item->clear();
        while (item->size() < size) {
            size_t done = item->size();
            size_t piece = std::min(kReadChunk, size - done);
            item->resize(done + piece);
            status_t status = Read(item->data() + done, piece);
            if (status != B_OK)
                return status;
        }
        return B_OK;
    }
    size_t Remaining() const override { return SIZE_MAX; }

private:
    BDataIO* fStream;
};

} // namespace

struct BMessage::Fields {
    std::list<Field> order;
    // Keys view the names held in the list's nodes, which never move.
    std::unordered_map<std::string_view, std::list<Field>::iterator> byName;

    Field* Find(const char* name)
    {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : &*it->second;
    }
    const Field* Find(const char* name) const { return const_cast<Fields*>(this)->Find(name); }

    Field& Append(Field field)
    {
        order.push_back(std::move(field));
        auto it = std::prev(order.end());
        byName.emplace(it->name, it);
        return *it;
    }

    void Remove(const char* name)
    {
        auto it = byName.find(name);
        if (it == byName.end())
            return;
        auto node = it->second;
        byName.erase(it);
        order.erase(node);
    }

    void Clear()
    {
        byName.clear();
        order.clear();
    }

    void CopyFrom(const Fields& other)
    {
        Clear();
        for (const Field& field : other.order)
            Append(field);
    }

    status_t Unflatten(Source& in, uint32* what);
};

BMessage::BMessage() : fFields(std::make_unique<Fields>()) {}

BMessage::BMessage(uint32 what_) : what(what_), fFields(std::make_unique<Fields>()) {}

BMessage::BMessage(const BMessage& other) : what(other.what), fFields(std::make_unique<Fields>())
{
    try {
        fFields->CopyFrom(*other.fFields);
    } catch (const std::bad_alloc&) {
        // A copy cannot report a status; one that ran out of memory stays without fields
        // rather than throwing out of the kit.
        fFields->Clear();
    }
}

BMessage& BMessage::operator=(const BMessage& other)
{
    if (this == &other)
        return *this;
    what = other.what;
    try {
        fFields->CopyFrom(*other.fFields);
    } catch (const std::bad_alloc&) {
        fFields->Clear();
    }
    return *this;
}

BMessage::~BMessage() = default;

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
    if (name == nullptr || numBytes < 0 || (data == nullptr && numBytes > 0) ||
        static_cast<uint64>(numBytes) > UINT32_MAX || !name_fits(name))
        return B_BAD_VALUE;
    if (type == B_ANY_TYPE)
        return B_BAD_TYPE;
    std::string_view bytes(static_cast<const char*>(data), static_cast<size_t>(numBytes));
    if (!item_fits(type, bytes))
        return B_BAD_VALUE;
    try {
        Field* field = fFields->Find(name);
        if (field == nullptr) {
            field = &fFields->Append(Field{name, type, {}});
        } else if (field->type != type) {
            return B_BAD_TYPE;
        }
        field->items.emplace_back(bytes);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return B_OK;
}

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

status_t BMessage::RemoveData(const char* name, int32 index)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    Field* field = fFields->Find(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (index < 0 || static_cast<size_t>(index) >= field->items.size())
        return B_BAD_INDEX;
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
    if (fFields->Find(name) == nullptr)
        return B_NAME_NOT_FOUND;
    fFields->Remove(name);
    return B_OK;
}

status_t BMessage::MakeEmpty()
{
    fFields->Clear();
    return B_OK;
}

bool BMessage::IsEmpty() const { return fFields->order.empty(); }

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
    if (size != static_cast<ssize_t>(sizeof(T)))
        return B_BAD_DATA;
    memcpy(value, data, sizeof(T));
    return B_OK;
}

} // namespace

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    if (ref == nullptr)
        return B_BAD_VALUE;
    try {
        std::string item = encode_ref(*ref);
        return AddData(name, B_REF_TYPE, item.data(), static_cast<ssize_t>(item.size()));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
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
    RefParts parts;
    if (!decode_ref({static_cast<const char*>(data), static_cast<size_t>(size)}, &parts))
        return B_BAD_DATA;
    try {
        std::string leaf(parts.name);
        entry_ref found;
        found.device = static_cast<dev_t>(parts.device);
        found.directory = static_cast<ino_t>(parts.directory);
        if (parts.hasName) {
            status = found.set_name(leaf.c_str());
            if (status != B_OK)
                return status;
        }
        found.dir_path.assign(parts.dirPath);
        *ref = found;
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return B_OK;
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
    return AddData(name, B_POINT_TYPE, &point, sizeof point);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
    return find_value(*this, name, B_POINT_TYPE, index, point);
}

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
    return AddData(name, B_STRING_TYPE, string, static_cast<ssize_t>(strlen(string) + 1));
}

status_t BMessage::AddString(const char* name, const BString& string)
{
    return AddData(name, B_STRING_TYPE, string.String(), string.Length() + 1);
}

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
    uint8 byte = value ? 1 : 0;
    return AddData(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
    if (value == nullptr)
        return B_BAD_VALUE;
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

status_t BMessage::FindFloat(const char* name, int32 index, float* value) const
{
    return find_value(*this, name, B_FLOAT_TYPE, index, value);
}

ssize_t BMessage::FlattenedSize() const
{
    size_t size = sizeof kMagic + 4 + 4;
    for (const Field& field : fFields->order) {
        size += 4 + 4 + field.name.size() + 4;
        for (const std::string& item : field.items)
            size += 4 + item.size();
    }
    return static_cast<ssize_t>(size);
}

namespace {

// Appends the flattened form of a message to out.
void flatten_into(uint32 what, const std::list<Field>& fields, std::string& out)
{
    out.append(kMagic, sizeof kMagic);
    put_u32(out, what);
    put_u32(out, static_cast<uint32>(fields.size()));
    for (const Field& field : fields) {
        put_u32(out, field.type);
        put_u32(out, static_cast<uint32>(field.name.size()));
        out += field.name;
        put_u32(out, static_cast<uint32>(field.items.size()));
        for (const std::string& item : field.items) {
            put_u32(out, static_cast<uint32>(item.size()));
            out += item;
        }
    }
}

} // namespace

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    if (buffer == nullptr || size < FlattenedSize())
        return B_BAD_VALUE;
    try {
        std::string out;
        out.reserve(static_cast<size_t>(FlattenedSize()));
        flatten_into(what, fFields->order, out);
        memcpy(buffer, out.data(), out.size());
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
    if (size != nullptr)
        *size = 0;
    if (stream == nullptr)
        return B_BAD_VALUE;
    std::string out;
    try {
        out.reserve(static_cast<size_t>(FlattenedSize()));
        flatten_into(what, fFields->order, out);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    size_t written = 0;
    while (written < out.size()) {
        ssize_t result = stream->Write(out.data() + written, out.size() - written);
        if (result <= 0) {
            if (size != nullptr)
                *size = static_cast<ssize_t>(written);
            return result < 0 ? static_cast<status_t>(result) : B_ERROR;
        }
        written += static_cast<size_t>(result);
    }
    if (size != nullptr)
        *size = static_cast<ssize_t>(written);
    return B_OK;
}

namespace {

// Reads one field whole; nothing of it reaches the message unless every part checks out.
status_t read_field(Source& in, Field* field)
{
    uint32 type = 0;
    uint32 nameLength = 0;
    status_t status = in.ReadU32(&type);
    if (status == B_OK)
        status = in.ReadU32(&nameLength);
    if (status != B_OK)
        return status;
    if (type == B_ANY_TYPE || nameLength > kMaxNameLength)
        return B_BAD_DATA;
    field->type = type;
    field->name.resize(nameLength);
    status = in.Read(field->name.data(), nameLength);
    if (status != B_OK)
        return status;
    uint32 count = 0;
    status = in.ReadU32(&count);
    if (status != B_OK)
        return status;
    // A field without items cannot exist, and each item takes at least its length.
    if (!name_fits(field->name) || count == 0 || count > in.Remaining() / kMinItemSize)
        return B_BAD_DATA;
    for (uint32 i = 0; i < count; ++i) {
        uint32 length = 0;
        status = in.ReadU32(&length);
        if (status != B_OK)
            return status;
        std::string item;
        status = in.ReadItem(&item, length);
        if (status != B_OK)
            return status;
        if (!item_fits(type, item))
            return B_BAD_DATA;
        field->items.push_back(std::move(item));
    }
    return B_OK;
}

} // namespace

// Shared by both Unflatten calls: the message is emptied first and grows field by field, so a
// failure keeps the what-code and the complete fields before the damage.
status_t BMessage::Fields::Unflatten(Source& in, uint32* what)
{
    *what = 0;
    Clear();
    try {
        char magic[sizeof kMagic];
        status_t status = in.Read(magic, sizeof magic);
        if (status != B_OK)
            return status;
        if (memcmp(magic, kMagic, sizeof kMagic) != 0)
            return B_BAD_DATA;
        uint32 code = 0;
        status = in.ReadU32(&code);
        if (status != B_OK)
            return status;
        *what = code;
        uint32 count = 0;
        status = in.ReadU32(&count);
        if (status != B_OK)
            return status;
        // The count is not checked against the input up front: a cut in the input must still
        // yield the fields before it.
        for (uint32 i = 0; i < count; ++i) {
            Field field;
            status = read_field(in, &field);
            if (status != B_OK)
                return status;
            if (byName.count(field.name) != 0)
                return B_BAD_DATA;
            Append(std::move(field));
        }
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, size_t size)
{
    BufferSource in(buffer, size);
    return fFields->Unflatten(in, &what);
}

status_t BMessage::Unflatten(BDataIO* stream)
{
    if (stream == nullptr) {
        what = 0;
        fFields->Clear();
        return B_BAD_VALUE;
    }
    StreamSource in(stream);
    return fFields->Unflatten(in, &what);
}

void BMessage::PrintToStream() const
{
    printf("BMessage(%s) {\n", type_text(what).c_str());
    for (const Field& field : fFields->order) {
        printf("    %s, type = %s, count = %zu\n", field.name.c_str(),
               type_text(field.type).c_str(), field.items.size());
        for (size_t i = 0; i < field.items.size(); ++i) {
            const std::string& item = field.items[i];
            printf("        [%zu] ", i);
            switch (field.type) {
            case B_BOOL_TYPE:
                printf("%s\n", item[0] != 0 ? "true" : "false");
                break;
            case B_INT32_TYPE: {
                int32 value;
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
                printf("\"%s\"\n", item.c_str());
                break;
            case B_REF_TYPE: {
                RefParts parts;
                decode_ref(item, &parts);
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
