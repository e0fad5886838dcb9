#include "quoting.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <emmintrin.h>

#include "long_text.h"

namespace {

// Where the bytes of the block are ", $, ` or \\ (all ones), or a NUL, elsewhere zero. A NUL
// takes no backslash; it is looked for so that a list is known to hold none.
inline __m128i flagged_in(__m128i bytes)
{
    return _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('$'))),
                                     _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('`')),
                                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')))),
                        _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
}

// One bit per flagged byte of the block.
inline unsigned flagged_bytes(__m128i bytes)
{
    return static_cast<unsigned>(_mm_movemask_epi8(flagged_in(bytes)));
}

inline __m128i load(const char* from)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

inline void store(char* to, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
}

// What put_quoted may write for an item of that size: every byte escaped, the two quotes, and
// the sixteen bytes that a block store may reach past the end.
constexpr size_t quoted_room(size_t size) { return 2 * size + 2 + 16; }

// Copies one flagged byte, with its backslash unless it is a NUL.
inline void put_flagged(char*& to, const char*& from, bool* nul)
{
    if (*from == '\0')
        *nul = true;
    else
        *to++ = '\\';
    *to++ = *from++;
}

// 1 for the bytes that take a backslash.
constexpr std::array<uint8_t, 256> kEscaped = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned char c : {'"', '$', '`', '\\'})
        table[c] = 1;
    return table;
}();

// Byte by byte, for the few short pieces that hold a flagged byte. A backslash is written
// before every byte and kept only where it belongs, so that no branch depends on the bytes.
char* put_escaped(char* to, const char* from, size_t size, bool* nul)
{
    bool any_nul = false;
    for (size_t i = 0; i < size; i++) {
        auto c = static_cast<unsigned char>(from[i]);
        *to = '\\';
        to += kEscaped[c];
        *to++ = static_cast<char>(c);
        any_nul |= c == 0;
    }
    if (any_nul)
        *nul = true;
    return to;
}

// The bytes of block from the count'th on, at its start (SSE2 shifts by a constant only).
inline __m128i bytes_from(__m128i block, unsigned count)
{
    switch (count) {
#define KIT_SHIFT(n)                                                                               \
    case n:                                                                                        \
        return _mm_srli_si128(block, n);
        KIT_SHIFT(0)
        KIT_SHIFT(1)
        KIT_SHIFT(2)
        KIT_SHIFT(3)
        KIT_SHIFT(4)
        KIT_SHIFT(5)
        KIT_SHIFT(6)
        KIT_SHIFT(7)
        KIT_SHIFT(8)
        KIT_SHIFT(9)
        KIT_SHIFT(10)
        KIT_SHIFT(11)
        KIT_SHIFT(12)
        KIT_SHIFT(13)
        KIT_SHIFT(14)
        KIT_SHIFT(15)
#undef KIT_SHIFT
    default:
        return _mm_setzero_si128();
    }
}

// The last rest bytes of block (fewer than sixteen, at least one of them flagged), copied with
// their backslashes: the block is shifted in its register so that each stretch up to the next
// flagged byte is copied by one store, as put_long copies its blocks.
char* put_tail(char* to, const char* from, __m128i block, unsigned rest, bool* nul)
{
    __m128i bytes = bytes_from(block, 16 - rest);
    unsigned flagged = flagged_bytes(bytes) & ((1u << rest) - 1);
    for (;;) {
        store(to, bytes);
        if (flagged == 0)
            return to + rest;
        unsigned plain = static_cast<unsigned>(__builtin_ctz(flagged));
        to += plain;
        char byte = from[plain];
        if (byte == '\0')
            *nul = true;
        else
            *to++ = '\\';
        *to++ = byte;
        rest -= plain + 1;
        from += plain + 1;
        if (rest == 0)
            return to;
        bytes = bytes_from(bytes, plain + 1);
        flagged >>= plain + 1;
    }
}

// Any item of sixteen bytes or more. Sixteen bytes at a time are copied and looked at
// together: a block is stored whole, and when it holds a flagged byte the output goes on from
// that byte, so the rest of the block is stored again. The last block ends at the item's end
// and overlaps the one before.
char* put_long(char* to, const char* from, size_t size, bool* nul)
{
    const char* end = from + size;
    // From here on the output holds the input byte for byte: nothing was escaped since.
    const char* verbatim = to;
    while (end - from >= 16) {
        __m128i block = load(from);
        store(to, block);
        unsigned flagged = flagged_bytes(block);
        if (flagged == 0) {
            from += 16;
            to += 16;
            continue;
        }
        unsigned plain = static_cast<unsigned>(__builtin_ctz(flagged));
        from += plain;
        to += plain;
        put_flagged(to, from, nul);
        verbatim = to;
    }
    size_t rest = static_cast<size_t>(end - from);
    if (rest == 0)
        return to;
    size_t before = 16 - rest;
    __m128i block = load(end - 16);
    // The block may be stored from before the rest only where the output equals the input.
    if ((flagged_bytes(block) >> before) == 0 && static_cast<size_t>(to - verbatim) >= before) {
        store(to - before, block);
        return to + rest;
    }
    return put_tail(to, from, block, static_cast<unsigned>(rest), nul);
}

// Items of 16 to 64 bytes with no flagged byte are copied the way a memory copy does it, by
// blocks from both ends that overlap in the middle, with no loop. An item whose flagged bytes
// all lie after its first sixteen (or thirty-two) bytes has those copied the same way and the
// rest escaped from the blocks already loaded. Answers null, having written nothing that
// counts, for any other item.
[[gnu::always_inline]] inline char* put_plain(char* to, const char* from, size_t size, bool* nul)
{
    const char* end = from + size;
    if (size <= 32) {
        __m128i first = load(from), last = load(end - 16);
        unsigned head = flagged_bytes(first), tail = flagged_bytes(last);
        if ((head | tail) == 0) {
            store(to, first);
            store(to + size - 16, last);
            return to + size;
        }
        if (head != 0 || size == 16)
            return nullptr;
        store(to, first);
        return put_tail(to + 16, from + 16, last, static_cast<unsigned>(size - 16), nul);
    }
    __m128i a = load(from), b = load(from + 16), c = load(end - 32), d = load(end - 16);
    unsigned head =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(flagged_in(a), flagged_in(b))));
    unsigned tail =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(flagged_in(c), flagged_in(d))));
    if ((head | tail) == 0) {
        store(to, a);
        store(to + 16, b);
        store(to + size - 32, c);
        store(to + size - 16, d);
        return to + size;
    }
    if (head != 0 || size == 32)
        return nullptr;
    store(to, a);
    store(to + 16, b);
    size_t rest = size - 32;
    if (rest < 16)
        return put_tail(to + 32, from + 32, d, static_cast<unsigned>(rest), nul);
    return put_long(to + 32, from + 32, rest, nul);
}

// Items of 4 to 15 bytes: two loads that overlap cover them, held in registers (a block put
// together in memory from smaller stores would be slow to load).
template <typename Word>
[[gnu::always_inline]] inline char* put_short(char* to, const char* from, size_t size, bool* nul)
{
    Word first, last;
    memcpy(&first, from, sizeof(Word));
    memcpy(&last, from + size - sizeof(Word), sizeof(Word));
    __m128i block;
    if constexpr (sizeof(Word) == 8)
        block = _mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first));
    else
        block = _mm_set_epi32(0, 0, static_cast<int>(last), static_cast<int>(first));
    if ((flagged_bytes(block) & ((1u << (2 * sizeof(Word))) - 1)) != 0)
        return put_escaped(to, from, size, nul);
    memcpy(to, &first, sizeof(Word));
    memcpy(to + size - sizeof(Word), &last, sizeof(Word));
    return to + size;
}

// Writes item at to as one quoted word and answers where it ends; to has quoted_room bytes.
// Sets *nul when the item holds a NUL byte.
[[gnu::always_inline]] inline char* put_quoted(char* to, std::string_view item, bool* nul)
{
    *to++ = '"';
    const char* from = item.data();
    size_t size = item.size();
    char* end;
    if (size >= 16) {
        end = size <= 64 ? put_plain(to, from, size, nul) : nullptr;
        if (end == nullptr)
            end = put_long(to, from, size, nul);
    } else if (size >= 8) {
        end = put_short<uint64_t>(to, from, size, nul);
    } else if (size >= 4) {
        end = put_short<uint32_t>(to, from, size, nul);
    } else {
        end = put_escaped(to, from, size, nul);
    }
    *end++ = '"';
    return end;
}

} // namespace

namespace {

// Whether the size bytes at a and b are the same, a block of 16 at a time (an entry's folder
// and name are compared so, once per entry: a call of memcmp costs more than the comparing).
inline bool same_bytes(const char* a, const char* b, size_t size)
{
    if (size < 16) {
        uint64_t x = 0, y = 0;
        if (size >= 8) {
            memcpy(&x, a, 8);
            memcpy(&y, b, 8);
            uint64_t xe = 0, ye = 0;
            memcpy(&xe, a + size - 8, 8);
            memcpy(&ye, b + size - 8, 8);
            return x == y && xe == ye;
        }
        return memcmp(a, b, size) == 0;
    }
    size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(load(a + at), load(b + at))) != 0xFFFF)
            return false;
    }
    return at == size ||
           _mm_movemask_epi8(_mm_cmpeq_epi8(load(a + size - 16), load(b + size - 16))) == 0xFFFF;
}

// Copies size bytes from from to to, a block of 32 at least: both may be read and written
// selection_lists::kSlack bytes past size. Two block copies take an item of usual length.
inline char* put_ahead(char* to, const char* from, size_t size)
{
    store(to, load(from));
    store(to + 16, load(from + 16));
    if (size > 32)
        memcpy(to + 32, from + 32, size - 32);
    return to + size;
}

} // namespace

size_t selection_lists::list_size(const list& l)
{
    // Every item is counted with the blank that separates it from the next one; the last
    // one's is not part of the list.
    return l.items == 0 ? 0 : std::min(l.items - 1, l.limit);
}

inline char* selection_lists::room(size_t bytes)
{
    if (fCapacity - fUsed < bytes + kSlack) {
        size_t capacity = std::max(fUsed + bytes + kSlack, 2 * fCapacity);
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (fUsed != 0)
            memcpy(grown.get(), fText.get(), fUsed);
        fText = std::move(grown);
        fCapacity = capacity;
    }
    return fText.get() + fUsed;
}

uint32_t selection_lists::item_size(size_t size)
{
    if (size >= kOwnPath)
        throw std::length_error("a name or path too long to quote");
    return static_cast<uint32_t>(size);
}

void selection_lists::reserve(size_t entries)
{
    fSizes.reserve(entries);
    room(entries * 40);
}

void selection_lists::add(std::string_view name, std::string_view path)
{
    char* start = room(quoted_room(name.size()) + quoted_room(path.size()));
    bool nameNul = false;
    char* end = put_quoted(start, name, &nameNul);
    uint32_t nameSize = item_size(static_cast<size_t>(end - start));
    // The folder is taken from the first path that ends in its name after a slash.
    if (!fHaveFolder && !nameNul && path.size() > name.size() &&
        path.compare(path.size() - name.size(), name.size(), name) == 0 &&
        path[path.size() - name.size() - 1] == '/') {
        std::string_view folder = path.substr(0, path.size() - name.size());
        if (folder.find('\0') == std::string_view::npos) {
            fFolder = folder;
            fQuotedFolder.assign(quoted_room(folder.size()) + kSlack, '\0');
            bool ignored = false;
            // Without its quotes: it goes between an item's opening quote and its name.
            char* quoted = put_quoted(fQuotedFolder.data(), folder, &ignored);
            fQuotedFolderSize = static_cast<size_t>(quoted - fQuotedFolder.data()) - 2;
            memmove(fQuotedFolder.data(), fQuotedFolder.data() + 1, fQuotedFolderSize);
            fHaveFolder = true;
        }
    }
    size_t pathSize;
    bool pathNul = false;
    if (fHaveFolder && !nameNul && path.size() == fFolder.size() + name.size() &&
        same_bytes(path.data(), fFolder.data(), fFolder.size()) &&
        same_bytes(path.data() + fFolder.size(), name.data(), name.size())) {
        pathSize = fQuotedFolderSize + nameSize;
        fSizes.push_back(nameSize);
    } else {
        char* pathEnd = put_quoted(end, path, &pathNul);
        pathSize = item_size(static_cast<size_t>(pathEnd - end));
        fSizes.push_back(nameSize | kOwnPath);
        fSizes.push_back(static_cast<uint32_t>(pathSize));
        fUsed += pathSize;
    }
    // A NUL (no file system gives one) ends its list where it stands.
    if (nameNul)
        fNames.limit =
            std::min(fNames.limit, fNames.items + std::string_view(start, nameSize).find('\0'));
    if (pathNul)
        fPaths.limit =
            std::min(fPaths.limit, fPaths.items + std::string_view(end, pathSize).find('\0'));
    fUsed += nameSize;
    fNames.items += nameSize + 1;
    fPaths.items += pathSize + 1;
}

char* selection_lists::write_names(char* to) const
{
    if (fNames.limit != SIZE_MAX)
        return write_cut(to, fNames, true);
    const char* text = fText.get();
    char* out = to;
    for (size_t i = 0; i < fSizes.size(); i++) {
        uint32_t size = fSizes[i] & ~kOwnPath;
        out = put_ahead(out, text, size);
        *out++ = ' ';
        text += size;
        if ((fSizes[i] & kOwnPath) != 0)
            text += fSizes[++i];
    }
    return to + names_size();
}

char* selection_lists::write_paths(char* to) const
{
    if (fPaths.limit != SIZE_MAX)
        return write_cut(to, fPaths, false);
    const char* text = fText.get();
    const char* folder = fQuotedFolder.data();
    char* out = to;
    for (size_t i = 0; i < fSizes.size(); i++) {
        uint32_t size = fSizes[i] & ~kOwnPath;
        if ((fSizes[i] & kOwnPath) == 0) {
            *out++ = '"';
            out = put_ahead(out, folder, fQuotedFolderSize);
            // The quoted name without its opening quote: its text and its closing quote.
            out = put_ahead(out, text + 1, size - 1);
            text += size;
        } else {
            text += size;
            uint32_t path = fSizes[++i];
            out = put_ahead(out, text, path);
            text += path;
        }
        *out++ = ' ';
    }
    return to + paths_size();
}

char* selection_lists::write_cut(char* to, const list& l, bool names) const
{
    std::string whole;
    const char* text = fText.get();
    for (size_t i = 0; i < fSizes.size(); i++) {
        uint32_t size = fSizes[i] & ~kOwnPath;
        bool ownPath = (fSizes[i] & kOwnPath) != 0;
        uint32_t path = ownPath ? fSizes[++i] : 0;
        if (names) {
            whole.append(text, size);
        } else if (!ownPath) {
            whole += '"';
            whole.append(fQuotedFolder.data(), fQuotedFolderSize);
            whole.append(text + 1, size - 1);
        } else {
            whole.append(text + size, path);
        }
        whole += ' ';
        text += size + path;
    }
    size_t size = list_size(l);
    memcpy(to, whole.data(), size);
    return to + size;
}

void selection_lists::finish(BString* names, BString* paths) const
{
    for (auto [into, size, names_list] :
         {std::tuple{names, names_size(), true}, std::tuple{paths, paths_size(), false}}) {
        BString text;
        char* start = lock_room(&text, size + kSlack);
        if (names_list)
            write_names(start);
        else
            write_paths(start);
        text.UnlockBuffer(static_cast<int32>(size));
        *into = std::move(text);
    }
}

void makeFolderSafe(BString* item)
{
    std::string_view text = text_of(*item);
    BString quoted;
    char* start = lock_room(&quoted, quoted_room(text.size()));
    bool nul = false; // a string holds none
    quoted.UnlockBuffer(static_cast<int32>(put_quoted(start, text, &nul) - start));
    *item = std::move(quoted);
}
