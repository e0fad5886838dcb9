// A text that a picture shows and a text field holds: shared and never changed. Pictures are
// copied on their way (the screen model keeps them, a back end queues them, a change is worked
// out from two of them), and a text field may hold a command of many megabytes; a copy shares
// the text instead of copying it. An edit makes a new text that shares the unchanged bytes of
// the old one (replaced), so that a key typed into a long command costs what it changes, from
// the keyboard through the kits to the screen: the input carries the text, the field adopts it,
// and whoever compares two of them finds them the same by identity.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The bytes of a text as pieces of buffers that never change; the whole text in one string is
// made from them only when someone asks for it, once.
class TextBody {
public:
    struct Piece {
        std::shared_ptr<const std::string> buffer;
        size_t offset = 0;
        size_t length = 0;
    };
    explicit TextBody(std::vector<Piece> pieces);
    TextBody(const TextBody&) = delete;
    TextBody& operator=(const TextBody&) = delete;

    size_t size() const { return fSize; }
    const std::vector<Piece>& pieces() const { return fPieces; }
    // The piece that holds byte `at` (at < size()).
    size_t piece_at(size_t at) const;
    size_t piece_start(size_t index) const { return fStarts[index]; }
    // The whole text; made on the first call when the text is in pieces (any thread).
    const std::string& whole() const;

private:
    std::vector<Piece> fPieces;
    std::vector<size_t> fStarts; // of each piece in the text
    size_t fSize = 0;
    mutable std::once_flag fWholeMade;
    mutable std::shared_ptr<const std::string> fWhole;
};

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text);
    SharedText(const char* text) : SharedText(std::string(text != nullptr ? text : "")) {}
    // An empty body is no text.
    explicit SharedText(std::shared_ptr<const TextBody> body);

    // The text in one string (see TextBody::whole); "" for none.
    const std::string& str() const;
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    size_t size() const { return fBody != nullptr ? fBody->size() : 0; }
    bool empty() const { return size() == 0; }
    // Whether both are the same text by identity: then they are equal without a look at it.
    bool shares(const SharedText& other) const { return fBody == other.fBody; }
    const std::shared_ptr<const TextBody>& body() const { return fBody; }

    // The bytes [from, from + length), as far as the text goes, without making the whole text.
    std::string substr(size_t from, size_t length) const;
    // The text with the bytes [from, to) replaced by `with`; what is unchanged is shared with
    // this text, not copied.
    SharedText replaced(size_t from, size_t to, std::string_view with) const;

    friend bool operator==(const SharedText& a, const SharedText& b)
    {
        return a.shares(b) || (a.size() == b.size() && a.str() == b.str());
    }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }

private:
    std::shared_ptr<const TextBody> fBody;
};

} // namespace kit
