#include "SharedText.h"

#include <algorithm>

namespace kit {

namespace {

using Piece = TextBody::Piece;

// A text this short is one buffer again after each edit: copying it costs less than keeping
// track of pieces.
constexpr size_t kOneBuffer = 64 * 1024;
// Neighbouring pieces shorter than this together become one, so that typing at one place
// grows one small piece instead of adding a piece a key.
constexpr size_t kJoined = 4 * 1024;
// Edits at this many places make the text one buffer again.
constexpr size_t kMostPieces = 256;

const std::string& no_text()
{
    static const std::string* empty = new std::string; // never destroyed: pictures outlive main
    return *empty;
}

Piece piece_of(std::string text)
{
    size_t length = text.size();
    return {std::make_shared<const std::string>(std::move(text)), 0, length};
}

std::string_view bytes_of(const Piece& piece)
{
    return std::string_view(*piece.buffer).substr(piece.offset, piece.length);
}

void append(std::string& out, const std::vector<Piece>& pieces)
{
    for (const Piece& piece : pieces)
        out.append(bytes_of(piece));
}

// Joins pieces[at - 1] and pieces[at] when they are short together.
void join_at(std::vector<Piece>& pieces, size_t at)
{
    if (at == 0 || at >= pieces.size())
        return;
    Piece& before = pieces[at - 1];
    const Piece& after = pieces[at];
    if (before.length + after.length > kJoined)
        return;
    std::string joined;
    joined.reserve(before.length + after.length);
    joined.append(bytes_of(before)).append(bytes_of(after));
    before = piece_of(std::move(joined));
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

TextBody::TextBody(std::vector<Piece> pieces) : fPieces(std::move(pieces))
{
    fStarts.reserve(fPieces.size());
    for (const Piece& piece : fPieces) {
        fStarts.push_back(fSize);
        fSize += piece.length;
    }
}

size_t TextBody::piece_at(size_t at) const
{
    auto after = std::upper_bound(fStarts.begin(), fStarts.end(), at);
    return static_cast<size_t>(after - fStarts.begin()) - 1;
}

const std::string& TextBody::whole() const
{
    if (fPieces.size() == 1 && fPieces[0].offset == 0 &&
        fPieces[0].length == fPieces[0].buffer->size())
        return *fPieces[0].buffer;
    std::call_once(fWholeMade, [this] {
        std::string text;
        text.reserve(fSize);
        append(text, fPieces);
        fWhole = std::make_shared<const std::string>(std::move(text));
    });
    return *fWhole;
}

SharedText::SharedText(std::string text)
{
    if (!text.empty())
        fBody = std::make_shared<const TextBody>(std::vector<Piece>{piece_of(std::move(text))});
}

SharedText::SharedText(std::shared_ptr<const TextBody> body)
    : fBody(body != nullptr && body->size() > 0 ? std::move(body) : nullptr)
{
}

const std::string& SharedText::str() const { return fBody != nullptr ? fBody->whole() : no_text(); }

std::string SharedText::substr(size_t from, size_t length) const
{
    std::string out;
    size_t end = std::min(size(), from + std::min(length, size()));
    if (from >= end)
        return out;
    out.reserve(end - from);
    const std::vector<Piece>& pieces = fBody->pieces();
    for (size_t i = fBody->piece_at(from); i < pieces.size() && from < end; i++) {
        size_t start = fBody->piece_start(i);
        std::string_view bytes = bytes_of(pieces[i]);
        size_t take = std::min(end, start + bytes.size()) - from;
        out.append(bytes.substr(from - start, take));
        from += take;
    }
    return out;
}

SharedText SharedText::replaced(size_t from, size_t to, std::string_view with) const
{
    size_t total = size();
    from = std::min(from, total);
    to = std::clamp(to, from, total);
    size_t length = total - (to - from) + with.size();
    if (length <= kOneBuffer) {
        std::string text = substr(0, from);
        text.append(with).append(substr(to, total - to));
        return SharedText(std::move(text));
    }
    // The pieces before `from` (the one it cuts, cut), the new bytes, the pieces after `to`.
    std::vector<Piece> pieces;
    const std::vector<Piece> none;
    const std::vector<Piece>& old = fBody != nullptr ? fBody->pieces() : none;
    pieces.reserve(old.size() + 3);
    for (size_t i = 0; i < old.size(); i++) {
        size_t start = fBody->piece_start(i);
        if (start >= from)
            break;
        Piece piece = old[i];
        piece.length = std::min(piece.length, from - start);
        pieces.push_back(std::move(piece));
    }
    size_t joint = pieces.size();
    if (!with.empty())
        pieces.push_back(piece_of(std::string(with)));
    size_t after = pieces.size();
    for (size_t i = 0; i < old.size(); i++) {
        size_t start = fBody->piece_start(i);
        size_t end = start + old[i].length;
        if (end <= to)
            continue;
        Piece piece = old[i];
        if (start < to) {
            piece.offset += to - start;
            piece.length -= to - start;
        }
        pieces.push_back(std::move(piece));
    }
    join_at(pieces, after);
    join_at(pieces, joint);
    if (pieces.size() > kMostPieces) {
        std::string text;
        text.reserve(length);
        append(text, pieces);
        pieces = {piece_of(std::move(text))};
    }
    return SharedText(std::make_shared<const TextBody>(std::move(pieces)));
}

} // namespace kit
