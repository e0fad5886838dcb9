#include <String.h>

#include <algorithm>
#include <cstring>

namespace {

std::string_view up_to_nul(const char* text, size_t maxLength)
{
    if (text == nullptr)
        return {};
    return {text, strnlen(text, maxLength)};
}

size_t clamp_length(int32 length) { return length < 0 ? 0 : static_cast<size_t>(length); }

} // namespace

BString::BString(const char* text) { SetTo(text); }

BString::BString(const char* text, int32 maxLength) { SetTo(text, maxLength); }

BString& BString::SetTo(const char* text)
{
    fText.assign(up_to_nul(text, SIZE_MAX));
    return *this;
}

BString& BString::SetTo(const char* text, int32 maxLength)
{
    fText.assign(up_to_nul(text, clamp_length(maxLength)));
    return *this;
}

char BString::ByteAt(int32 index) const
{
    if (index < 0 || index >= Length())
        return '\0';
    return fText[static_cast<size_t>(index)];
}

BString& BString::operator+=(const BString& other)
{
    fText += other.fText;
    return *this;
}

BString& BString::operator+=(const char* text)
{
    fText += up_to_nul(text, SIZE_MAX);
    return *this;
}

BString& BString::operator+=(char c)
{
    if (c != '\0')
        fText += c;
    return *this;
}

BString& BString::Append(const char* text, int32 length)
{
    fText += up_to_nul(text, clamp_length(length));
    return *this;
}

BString& BString::Prepend(const char* text)
{
    fText.insert(0, up_to_nul(text, SIZE_MAX));
    return *this;
}

BString& BString::Insert(const char* text, int32 position)
{
    if (position < 0 || position > Length())
        return *this;
    fText.insert(static_cast<size_t>(position), up_to_nul(text, SIZE_MAX));
    return *this;
}

BString& BString::Truncate(int32 newLength)
{
    if (newLength >= 0 && newLength < Length())
        fText.resize(static_cast<size_t>(newLength));
    return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
    if (from >= 0 && from < Length() && length > 0)
        fText.erase(static_cast<size_t>(from), static_cast<size_t>(length));
    return *this;
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const
{
    if (text == nullptr || fromOffset < 0 || fromOffset > Length())
        return B_ERROR;
    size_t found = fText.find(text, static_cast<size_t>(fromOffset));
    return found == std::string::npos ? B_ERROR : static_cast<int32>(found);
}

int BString::Compare(const char* text) const { return fText.compare(up_to_nul(text, SIZE_MAX)); }

BString& BString::operator<<(int32 value)
{
    fText += std::to_string(value);
    return *this;
}

char* BString::LockBuffer(int32 maxLength)
{
    if (maxLength < 0)
        return nullptr;
    fText.resize(std::max(static_cast<size_t>(maxLength), fText.size()));
    return fText.data();
}

BString& BString::UnlockBuffer(int32 length)
{
    size_t end = length < 0 ? fText.size() : std::min(static_cast<size_t>(length), fText.size());
    fText.resize(strnlen(fText.data(), end));
    return *this;
}

BString& BString::Adopt(std::string&& text)
{
    fText = std::move(text);
    if (size_t nul = fText.find('\0'); nul != std::string::npos)
        fText.resize(nul);
    return *this;
}

BString& BString::AdoptNulFree(std::string&& text)
{
    fText = std::move(text);
    return *this;
}
