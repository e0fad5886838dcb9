#include "quoting.h"

#include <StringInPlace.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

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
inline char* put_plain(char* to, const char* from, size_t size, bool* nul)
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
template <typename Word> char* put_short(char* to, const char* from, size_t size, bool* nul)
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
inline char* put_quoted(char* to, std::string_view item, bool* nul)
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

void selection_lists::list::grow(size_t bytes)
{
    // What is written so far is the text that the string keeps when it grows. The string
    // fills in nothing, so the room costs no pass over it before the items are written.
    kit::StringInPlace::set_nul_free_length(text, used);
    capacity = std::max(used + bytes, 2 * capacity);
    start = kit::StringInPlace::room(text, capacity);
}

void selection_lists::list::finish(BString* into)
{
    // Every item was written with the blank that separates it from the next one; the last
    // one's is not part of the list. A string ends at its first NUL.
    size_t length = used != 0 ? used - 1 : 0;
    if (nul)
        length = std::min(length, std::string_view(start, length).find('\0'));
    kit::StringInPlace::set_nul_free_length(text, length);
    *into = std::move(text);
    start = nullptr;
    used = capacity = 0;
    nul = false;
}

void selection_lists::reserve(size_t entries)
{
    fNames.room(entries * 32);
    fPaths.room(entries * 96);
}

void selection_lists::add(std::string_view name, std::string_view path)
{
    char* end = put_quoted(fNames.room(quoted_room(name.size()) + 1), name, &fNames.nul);
    *end++ = ' ';
    fNames.used = static_cast<size_t>(end - fNames.start);
    end = put_quoted(fPaths.room(quoted_room(path.size()) + 1), path, &fPaths.nul);
    *end++ = ' ';
    fPaths.used = static_cast<size_t>(end - fPaths.start);
}

void selection_lists::finish(BString* names, BString* paths)
{
    fNames.finish(names);
    fPaths.finish(paths);
}

void makeFolderSafe(BString* item)
{
    BString quoted;
    char* start =
        kit::StringInPlace::room(quoted, quoted_room(kit::StringInPlace::view(*item).size()));
    bool nul = false; // a string holds none
    kit::StringInPlace::set_nul_free_length(
        quoted,
        static_cast<size_t>(put_quoted(start, kit::StringInPlace::view(*item), &nul) - start));
    *item = std::move(quoted);
}
