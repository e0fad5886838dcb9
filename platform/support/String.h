// A byte string. It holds no NUL byte: every setter stops at the first NUL it meets, so
// String() is always the whole text; only a text written into the locked buffer is taken at
// the length its writer gives. Appending grows the buffer geometrically.
//
// The buffer is its own rather than a std::string's so that a long text can be written in
// place (LockBuffer) without first being filled with zeros that are overwritten at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <SupportDefs.h>

class BString {
public:
    BString() = default;
    BString(const char* text);
    BString(const char* text, int32 maxLength);
    BString(const BString& other);
    BString(BString&& other) noexcept;
    ~BString() = default;

    BString& operator=(const BString& other);
    BString& operator=(BString&& other) noexcept;
    BString& operator=(const char* text) { return SetTo(text); }

    BString& SetTo(const char* text);
    BString& SetTo(const char* text, int32 maxLength);

    // Never null; the text ends with a NUL.
    const char* String() const { return fBuffer ? fBuffer.get() : ""; }
    int32 Length() const { return static_cast<int32>(fLength); }
    char ByteAt(int32 index) const;

    BString& operator+=(const BString& other);
    BString& operator+=(const char* text);
    BString& operator+=(char c);
    BString& Append(const BString& other) { return *this += other; }
    BString& Append(const char* text) { return *this += text; }
    BString& Append(const char* text, int32 length);
    BString& Prepend(const char* text);
    BString& Insert(const char* text, int32 position);
    BString& Truncate(int32 newLength);
    BString& Remove(int32 from, int32 length);

    // Room for maxLength bytes from String() on, written into directly (null for a negative
    // maxLength): the text is kept, the bytes after it are not set, and the room ends with a
    // NUL. UnlockBuffer ends the text after length bytes, taken as given (the writer knows
    // they hold no NUL, and they are not looked through again), or with -1 at the first NUL;
    // never beyond the room. Nothing else may be called in between.
    char* LockBuffer(int32 maxLength);
    BString& UnlockBuffer(int32 length = -1);

    // Offset of the first occurrence at or after fromOffset, or B_ERROR.
    int32 FindFirst(const char* text, int32 fromOffset = 0) const;

    int Compare(const char* text) const;
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator==(const BString& other) const { return View() == other.View(); }
    bool operator!=(const BString& other) const { return View() != other.View(); }
    bool operator<(const BString& other) const { return View() < other.View(); }

    BString& operator<<(const char* text) { return *this += text; }
    BString& operator<<(const BString& other) { return *this += other; }
    BString& operator<<(char c) { return *this += c; }
    BString& operator<<(int32 value);

private:
    std::string_view View() const { return {String(), fLength}; }

    // Makes the buffer hold at least capacity bytes and the NUL, keeping the text.
    void reserve(size_t capacity);
    void set_length(size_t length);
    BString& assign(std::string_view text);
    BString& insert(size_t position, std::string_view text);

    std::unique_ptr<char[]> fBuffer; // the text and its NUL; null while nothing was stored
    size_t fLength = 0;
    size_t fCapacity = 0; // bytes of text the buffer has room for, its NUL not counted
};
