// A message: a what-code and named fields, each holding one or more items of one type.
// Flatten and Unflatten store a message in a byte stream of this system's own layout;
// Unflatten checks every length against what the stream holds, so damaged or hostile input
// fails (leaving the fields read so far) instead of crashing or reading out of bounds.
#pragma once

#include <memory>

#include <DataIO.h>
#include <Entry.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <TypeConstants.h>

namespace kit {
class MessageAccess;
} // namespace kit

class BMessage {
public:
    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    ~BMessage();

    uint32 what = 0;

    // Items of one field share its type. Adding to a field of another type fails with
    // B_BAD_TYPE; finding answers B_NAME_NOT_FOUND for a missing field, B_BAD_TYPE for one of
    // another type (unless type is B_ANY_TYPE) and B_BAD_INDEX past the last item.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes);
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const
    {
        return FindData(name, type, 0, data, numBytes);
    }
    // Removes one item; the field goes when its last item does.
    status_t RemoveData(const char* name, int32 index = 0);
    status_t RemoveName(const char* name);
    status_t MakeEmpty();
    bool IsEmpty() const;
    int32 CountNames(type_code type) const;
    status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
    bool HasData(const char* name, type_code type, int32 index = 0) const;

    status_t AddRef(const char* name, const entry_ref* ref);
    status_t FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t AddPoint(const char* name, BPoint point);
    status_t FindPoint(const char* name, BPoint* point) const { return FindPoint(name, 0, point); }
    status_t FindPoint(const char* name, int32 index, BPoint* point) const;
    status_t AddRect(const char* name, BRect rect);
    status_t FindRect(const char* name, BRect* rect) const { return FindRect(name, 0, rect); }
    status_t FindRect(const char* name, int32 index, BRect* rect) const;
    status_t AddString(const char* name, const char* string);
    status_t AddString(const char* name, const BString& string);
    status_t FindString(const char* name, const char** string) const
    {
        return FindString(name, 0, string);
    }
    status_t FindString(const char* name, int32 index, const char** string) const;
    status_t FindString(const char* name, BString* string) const
    {
        return FindString(name, 0, string);
    }
    status_t FindString(const char* name, int32 index, BString* string) const;
    status_t AddInt32(const char* name, int32 value);
    status_t FindInt32(const char* name, int32* value) const { return FindInt32(name, 0, value); }
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t AddInt64(const char* name, int64 value);
    status_t FindInt64(const char* name, int64* value) const { return FindInt64(name, 0, value); }
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t AddBool(const char* name, bool value);
    status_t FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t AddFloat(const char* name, float value);
    status_t FindFloat(const char* name, float* value) const { return FindFloat(name, 0, value); }
    status_t FindFloat(const char* name, int32 index, float* value) const;

    ssize_t FlattenedSize() const;
    status_t Flatten(char* buffer, ssize_t size) const;
    status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
    // Replaces this message with the one in the buffer or stream. A failure leaves the
    // what-code and the fields read before the damage.
    status_t Unflatten(const char* buffer, size_t size);
    status_t Unflatten(BDataIO* stream);

    void PrintToStream() const;

private:
    friend class kit::MessageAccess; // the kits' own part (MessageAccess.h)
    struct Fields;
    // Adds an item whose bytes are known to fit its type.
    status_t AddItem(const char* name, type_code type, std::string&& item);

    std::unique_ptr<Fields> fFields;
};
