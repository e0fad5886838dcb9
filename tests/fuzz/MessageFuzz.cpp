// Feeds arbitrary bytes to BMessage::Unflatten, as the window position reader meets them in a
// damaged or foreign file. Every way of reading must agree, the lookups that the reader makes
// must hold up on whatever came out, and that (whole or partial) message must flatten and
// read back unchanged.
#include <Message.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A stream that hands out at most three bytes per Read, so that unflattening from a stream
// meets short reads everywhere.
class TrickleIO : public BDataIO {
public:
    TrickleIO(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    ssize_t Read(void* buffer, size_t size) override
    {
        size_t count = std::min({size, fSize - fAt, size_t(3)});
        memcpy(buffer, fData + fAt, count);
        fAt += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

std::string flat(const BMessage& message)
{
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    if (message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != B_OK)
        __builtin_trap();
    return bytes;
}

void look_up(const BMessage& message)
{
    BPoint point;
    BRect rect;
    entry_ref ref;
    const char* text = nullptr;
    BString string;
    int32 i32 = 0;
    int64 i64 = 0;
    bool flag = false;
    float number = 0;
    for (const char* name : {"winloc", "refs", "name", ""}) {
        for (int32 index : {0, 1}) {
            message.FindPoint(name, index, &point);
            message.FindRect(name, index, &rect);
            message.FindRef(name, index, &ref);
            message.FindString(name, index, &text);
            message.FindString(name, index, &string);
            message.FindInt32(name, index, &i32);
            message.FindInt64(name, index, &i64);
            message.FindBool(name, index, &flag);
            message.FindFloat(name, index, &number);
        }
        type_code type;
        int32 count;
        message.GetInfo(name, &type, &count);
    }
    message.CountNames(B_ANY_TYPE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BMessage fromBuffer;
    status_t status = fromBuffer.Unflatten(reinterpret_cast<const char*>(data), size);
    BMemoryIO memory(data, size);
    BMessage fromStream;
    status_t streamStatus = fromStream.Unflatten(&memory);
    TrickleIO trickle(data, size);
    BMessage fromTrickle;
    status_t trickleStatus = fromTrickle.Unflatten(&trickle);

    const std::string bytes = flat(fromBuffer);
    if (streamStatus != status || trickleStatus != status || flat(fromStream) != bytes ||
        flat(fromTrickle) != bytes)
        __builtin_trap();
    // A stream is read up to the end of the message and no further.
    if (status == B_OK && memory.Position() != static_cast<off_t>(bytes.size()))
        __builtin_trap();

    look_up(fromBuffer);

    BMessage again;
    if (again.Unflatten(bytes.data(), bytes.size()) != B_OK || flat(again) != bytes)
        __builtin_trap();
    BMallocIO stream;
    ssize_t written = 0;
    if (fromBuffer.Flatten(&stream, &written) != B_OK || written != fromBuffer.FlattenedSize() ||
        std::string(static_cast<const char*>(stream.Buffer()), stream.BufferLength()) != bytes)
        __builtin_trap();
    return 0;
}
