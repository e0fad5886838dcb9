/*
 * Stores and edits a byte text in one owned heap buffer. Setters and copies go through assign,
 * appends and insertions through insert; both get room from reserve first, then write the bytes,
 * and end with set_length, which puts the closing NUL back. Calls that only shorten the text go to
 * set_length directly and keep the buffer for later use. Between LockBuffer and UnlockBuffer the
 * length counts the whole room, not the text.
 */
#include <String.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

std::string_view up_to_nul(const char* text, size_t maxLength)
{
    // A null pointer counts as an empty text, so the setters, appends and Compare accept it.
    if (text == nullptr)
        return {};
    return {text, strnlen(text, maxLength)};
}

// A negative length means no bytes, not the whole text.
size_t clamp_length(int32 length) { return length < 0 ? 0 : static_cast<size_t>(length); }

} // namespace

BString::BString(const char* text) { SetTo(text); }

BString::BString(const char* text, int32 maxLength) { SetTo(text, maxLength); }

BString::BString(const BString& other) { assign(other.View()); }

BString::BString(BString&& other) noexcept
    : fBuffer(std::move(other.fBuffer)), fLength(std::exchange(other.fLength, 0)),
      fCapacity(std::exchange(other.fCapacity, 0))
{
}

BString& BString::operator=(const BString& other) { return assign(other.View()); }

BString& BString::operator=(BString&& other) noexcept
{
    if (this != &other) {
        fBuffer = std::move(other.fBuffer);
        fLength = std::exchange(other.fLength, 0);
        fCapacity = std::exchange(other.fCapacity, 0);
    }
    return *this;
}

void BString::reserve(size_t capacity)
{
    // Without a buffer even a request for 0 bytes allocates, so LockBuffer(0) on a new string
    // still gets a writable pointer.
    if (fBuffer && capacity <= fCapacity)
        return;
    // Grown at least twofold, so that appending a byte at a time copies each byte a few times
    // at most.
    if (fCapacity <= SIZE_MAX / 4)
        capacity = std::max(capacity, 2 * fCapacity);
    // One more byte is needed for the NUL, and here that sum would wrap to 0.
    if (capacity == SIZE_MAX)
        throw std::bad_alloc();
    // Not value-initialized: the bytes past the text are written before they are read.
    std::unique_ptr<char[]> fresh(new char[capacity + 1]);
    if (fLength != 0)
        memcpy(fresh.get(), fBuffer.get(), fLength);
    fresh[fLength] = '\0';
    fBuffer = std::move(fresh);
    fCapacity = capacity;
}

void BString::set_length(size_t length)
{
    fLength = length;
    if (fBuffer)
        fBuffer[length] = '\0';
}

BString& BString::assign(std::string_view text)
{
    if (text.empty()) {
        set_length(0);
        return *this;
    }
    // A text from this string's own buffer is no longer than what the buffer holds, so it is
    // never moved by reserve before it is copied.
    reserve(text.size());
    // The source may overlap the target: setting "abcdef" to its own tail from offset 2 slides
    // "cdef" to the front.
    memmove(fBuffer.get(), text.data(), text.size());
    set_length(text.size());
    return *this;
}

// Position must not exceed fLength, or the tail's size below would wrap; callers check this or
// pass 0 or fLength.
BString& BString::insert(size_t position, std::string_view text)
{
    if (text.empty())
        return *this;
    // A text from this string's own buffer is copied first: making room moves it.
    std::string own;
    if (fBuffer && text.data() >= fBuffer.get() && text.data() <= fBuffer.get() + fLength) {
        own.assign(text);
        text = own;
    }
    if (fLength > SIZE_MAX / 2 - text.size())
        throw std::bad_alloc();
    reserve(fLength + text.size());
    char* at = fBuffer.get() + position;
    // The tail moves before the new bytes land on it: "cd" put into "abef" at 2 first shifts "ef"
    // to 4, then fills 2 and 3.
    memmove(at + text.size(), at, fLength - position);
    memcpy(at, text.data(), text.size());
    set_length(fLength + text.size());
    return *this;
}

BString& BString::SetTo(const char* text) { return assign(up_to_nul(text, SIZE_MAX)); }

BString& BString::SetTo(const char* text, int32 maxLength)
{
    return assign(up_to_nul(text, clamp_length(maxLength)));
}

char BString::ByteAt(int32 index) const
{
    if (index < 0 || index >= Length())
        return '\0';
    return fBuffer[static_cast<size_t>(index)];
}

BString& BString::operator+=(const BString& other) { return insert(fLength, other.View()); }

BString& BString::operator+=(const char* text)
{
    return insert(fLength, up_to_nul(text, SIZE_MAX));
}

BString& BString::operator+=(char c)
{
    // A NUL is dropped, since it would end the text early for readers of String().
    if (c != '\0')
        insert(fLength, std::string_view(&c, 1));
    return *this;
}

BString& BString::Append(const char* text, int32 length)
{
    return insert(fLength, up_to_nul(text, clamp_length(length)));
}

BString& BString::Prepend(const char* text) { return insert(0, up_to_nul(text, SIZE_MAX)); }

BString& BString::Insert(const char* text, int32 position)
{
    // A position equal to the length is allowed and appends; one outside the text changes nothing.
    if (position < 0 || position > Length())
        return *this;
    return insert(static_cast<size_t>(position), up_to_nul(text, SIZE_MAX));
}

BString& BString::Truncate(int32 newLength)
{
    if (newLength >= 0 && newLength < Length())
        set_length(static_cast<size_t>(newLength));
    return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
    if (from >= 0 && from < Length() && length > 0) {
        size_t start = static_cast<size_t>(from);
        // Cut to what is left after start: removing 10 bytes from 4 in "abcdef" takes 2 and leaves
        // "abcd".
        size_t count = std::min(static_cast<size_t>(length), fLength - start);
        char* at = fBuffer.get() + start;
        memmove(at, at + count, fLength - start - count);
        set_length(fLength - count);
    }
    return *this;
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const
{
    // Starting right at the end is allowed; only an empty text is found there.
    if (text == nullptr || fromOffset < 0 || fromOffset > Length())
        return B_ERROR;
    size_t found = View().find(text, static_cast<size_t>(fromOffset));
    return found == std::string_view::npos ? B_ERROR : static_cast<int32>(found);
}

int BString::Compare(const char* text) const { return View().compare(up_to_nul(text, SIZE_MAX)); }

BString& BString::operator<<(int32 value) { return *this += std::to_string(value).c_str(); }

char* BString::LockBuffer(int32 maxLength)
{
    if (maxLength < 0)
        return nullptr;
    // Nothing is filled in: the caller writes the room before the text is read.
    size_t length = std::max(static_cast<size_t>(maxLength), fLength);
    reserve(length);
    set_length(length);
    return fBuffer.get();
}

BString& BString::UnlockBuffer(int32 length)
{
    // The search for a NUL is bounded by fLength, which LockBuffer set to the room; a longer given
    // length is cut to it too.
    size_t end =
        length < 0 ? strnlen(String(), fLength) : std::min(static_cast<size_t>(length), fLength);
    set_length(end);
    return *this;
}
