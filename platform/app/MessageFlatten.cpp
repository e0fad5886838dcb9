// The flattened form of a message, all integers little-endian and fixed-width:
//   magic "FMS1", uint32 what, uint32 field count, then per field
//   uint32 type, uint32 name length, name bytes (no NUL), uint32 item count (at least 1),
//   and per item uint32 length and the item's bytes (laid out as MessageFields.h describes).
// Window position files hold this form, so it stays as it is.
#include <Message.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "MessageFields.h"

namespace kit::message {

namespace {

constexpr char kMagic[4] = {'F', 'M', 'S', '1'};
// A stream is read in pieces of this size, so a length that the stream does not back up
// fails at its end instead of allocating the claimed amount at once.
constexpr size_t kReadChunk = 64 * 1024;
// The smallest flattened item: its length alone.
constexpr size_t kMinItemSize = 4;

} // namespace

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

namespace {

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

// Hands the flattened form of a message to put(bytes, size), piece by piece in order.
template <typename Put> void flatten_into(uint32 what, const std::list<Field>& fields, Put put)
{
    auto put_u32 = [&put](uint32 value) { put(&value, 4); };
    put(kMagic, sizeof kMagic);
    put_u32(what);
    put_u32(static_cast<uint32>(fields.size()));
    for (const Field& field : fields) {
        put_u32(field.type);
        put_u32(static_cast<uint32>(field.name.size()));
        put(field.name.data(), field.name.size());
        put_u32(static_cast<uint32>(field.items.size()));
        for (const std::string& item : field.items) {
            put_u32(static_cast<uint32>(item.size()));
            put(item.data(), item.size());
        }
    }
}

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

} // namespace kit::message

using kit::message::Field;
using kit::message::Source;

ssize_t BMessage::FlattenedSize() const
{
    size_t size = sizeof kit::message::kMagic + 4 + 4;
    for (const Field& field : fFields->order) {
        size += 4 + 4 + field.name.size() + 4;
        for (const std::string& item : field.items)
            size += 4 + item.size();
    }
    return static_cast<ssize_t>(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    if (buffer == nullptr || size < FlattenedSize())
        return B_BAD_VALUE;
    kit::message::flatten_into(what, fFields->order, [&buffer](const void* bytes, size_t count) {
        memcpy(buffer, bytes, count);
        buffer += count;
    });
    return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
    if (size != nullptr)
        *size = 0;
    if (stream == nullptr)
        return B_BAD_VALUE;
    // Written in one piece, so that a stream over a file gets it in as few writes as it can.
    std::string out;
    out.reserve(static_cast<size_t>(FlattenedSize()));
    kit::message::flatten_into(what, fFields->order, [&out](const void* bytes, size_t count) {
        out.append(static_cast<const char*>(bytes), count);
    });
    size_t written = 0;
    status_t status = stream->WriteExactly(out.data(), out.size(), &written);
    if (size != nullptr)
        *size = static_cast<ssize_t>(written);
    return status;
}

// Shared by both Unflatten calls: the message is emptied first and grows field by field, so a
// failure keeps the what-code and the complete fields before the damage.
status_t BMessage::Fields::Unflatten(Source& in, uint32* what)
{
    using kit::message::kMagic;
    *what = 0;
    Clear();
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
        status = kit::message::read_field(in, &field);
        if (status != B_OK)
            return status;
        if (byName.count(field.name) != 0)
            return B_BAD_DATA;
        Append(std::move(field));
    }
    return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, size_t size)
{
    kit::message::BufferSource in(buffer, size);
    return fFields->Unflatten(in, &what);
}

status_t BMessage::Unflatten(BDataIO* stream)
{
    if (stream == nullptr) {
        what = 0;
        fFields->Clear();
        return B_BAD_VALUE;
    }
    kit::message::StreamSource in(stream);
    return fFields->Unflatten(in, &what);
}
