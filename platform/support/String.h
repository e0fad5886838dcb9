// A byte string. It never holds a NUL byte: every setter stops at the first NUL it meets,
// so String() is always the whole text. Appending grows the buffer geometrically.
#pragma once

#include <string>
#include <string_view>

#include <SupportDefs.h>

class BString {
public:
    BString() = default;
    BString(const char* text);
    BString(const char* text, int32 maxLength);
    BString(const BString&) = default;
    BString(BString&&) noexcept = default;
    ~BString() = default;

    BString& operator=(const BString&) = default;
    BString& operator=(BString&&) noexcept = default;
    BString& operator=(const char* text) { return SetTo(text); }

    BString& SetTo(const char* text);
    BString& SetTo(const char* text, int32 maxLength);

    // Never null; the text ends with a NUL.
    const char* String() const { return fText.c_str(); }
    int32 Length() const { return static_cast<int32>(fText.size()); }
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

    // Room for maxLength bytes, written into directly (null for a negative maxLength).
    // UnlockBuffer ends the text after length bytes (-1: at the first NUL), and at its first
    // NUL in any case. Nothing else may be called in between.
    char* LockBuffer(int32 maxLength);
    BString& UnlockBuffer(int32 length = -1);

    // Offset of the first occurrence at or after fromOffset, or B_ERROR.
    int32 FindFirst(const char* text, int32 fromOffset = 0) const;

    int Compare(const char* text) const;
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator==(const BString& other) const { return fText == other.fText; }
    bool operator!=(const BString& other) const { return fText != other.fText; }
    bool operator<(const BString& other) const { return fText < other.fText; }

    BString& operator<<(const char* text) { return *this += text; }
    BString& operator<<(const BString& other) { return *this += other; }
    BString& operator<<(char c) { return *this += c; }
    BString& operator<<(int32 value);

    // Below the kits' surface: the text as a view, and taking over a string without a copy
    // (cut at its first NUL, if it has one).
    std::string_view View() const { return fText; }
    BString& Adopt(std::string&& text);
    // The same for text that the caller knows holds no NUL (made from NUL-free pieces), which
    // is then not looked through again.
    BString& AdoptNulFree(std::string&& text);

private:
    std::string fText;
};
