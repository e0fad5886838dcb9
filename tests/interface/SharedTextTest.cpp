// A shared text and its edits: an edit of a long text makes a new one that shares the unchanged
// bytes with the old, reads as the plain string would, and keeps few pieces however much is
// typed at one place.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "SharedText.h"

namespace {

using kit::SharedText;

// Whether the text still holds (a part of) the given buffer instead of a copy of it.
bool holds(const SharedText& text, const std::string& buffer)
{
    if (text.body() == nullptr)
        return false;
    const auto& pieces = text.body()->pieces();
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const auto& piece) { return piece.buffer->data() == buffer.data(); });
}

TEST(SharedText, EditsOfALongTextReadAsThePlainStringAndShareItsBytes)
{
    std::string start(1 << 20, 'x');
    for (size_t i = 0; i < start.size(); i += 997)
        start[i] = static_cast<char>('a' + i % 26);
    SharedText text(start);
    const std::string& original = text.str();
    std::string plain = start;
    struct Edit {
        size_t from, to;
        std::string with;
    };
    // At the end, at the start, in the middle, across an earlier edit, deleting only, and
    // beyond the end (clipped).
    const Edit edits[] = {
        {plain.size(), plain.size(), "tail"},
        {0, 0, "head "},
        {500000, 500000, "middle"},
        {499990, 500010, ""},
        {499980, 499990, "across"},
        {10, 400000, ""},
        {3, 2000000, "end"},
    };
    for (const Edit& edit : edits) {
        SharedText before = text;
        text = text.replaced(edit.from, edit.to, edit.with);
        size_t from = std::min(edit.from, plain.size());
        size_t to = std::clamp(edit.to, from, plain.size());
        plain.replace(from, to - from, edit.with);
        ASSERT_EQ(text.size(), plain.size()) << edit.from;
        for (size_t at : {size_t{0}, plain.size() / 3, plain.size() / 2, plain.size() - 3})
            EXPECT_EQ(text.substr(at, 40), plain.substr(at, 40)) << edit.from << " at " << at;
        EXPECT_EQ(text.str(), plain) << edit.from;
        EXPECT_FALSE(text.shares(before));
        if (plain.size() > 100000) {
            EXPECT_TRUE(holds(text, original)) << "the unchanged bytes are the original's";
        }
    }
    EXPECT_EQ(text.substr(plain.size() - 2, 100), plain.substr(plain.size() - 2));
    EXPECT_EQ(text.substr(plain.size() + 5, 3), "");
}

TEST(SharedText, TypingAtOnePlaceKeepsFewPiecesAndEditsEverywhereStayCorrect)
{
    std::string start(1 << 20, 'y');
    SharedText text(start);
    std::string plain = start;
    // Ten thousand keys at the middle, as a user types them.
    size_t at = plain.size() / 2;
    for (int i = 0; i < 10000; i++) {
        char key = static_cast<char>('a' + i % 26);
        text = text.replaced(at, at, std::string(1, key));
        plain.insert(at, 1, key);
        at++;
    }
    EXPECT_EQ(text.str(), plain);
    EXPECT_LE(text.body()->pieces().size(), 6u);
    // Edits at a thousand places, more than the pieces a text keeps: still the same text.
    for (size_t i = 0; i < 1000; i++) {
        size_t place = (i * 7919) % plain.size();
        text = text.replaced(place, place + 1, "#");
        plain.replace(place, 1, "#");
    }
    EXPECT_EQ(text.str(), plain);
    EXPECT_LE(text.body()->pieces().size(), 257u);
}

TEST(SharedText, AShortTextStaysOneStringAndNoTextIsEmpty)
{
    SharedText text("ls -l");
    text = text.replaced(5, 5, " $$$filenamelist$$$");
    EXPECT_EQ(text.str(), "ls -l $$$filenamelist$$$");
    EXPECT_EQ(text.body()->pieces().size(), 1u);
    EXPECT_EQ(text.replaced(0, 100, "").body(), nullptr) << "an empty text has no body";
    EXPECT_TRUE(SharedText().empty());
    EXPECT_STREQ(SharedText().c_str(), "");
    EXPECT_EQ(SharedText("a") == SharedText("a"), true) << "equal by content too";
}

TEST(SharedText, TheWholeTextIsMadeOnceWhicheverThreadAsks)
{
    SharedText text = SharedText(std::string(1 << 20, 'z')).replaced(100, 100, "in pieces");
    const std::string* seen[2] = {nullptr, nullptr};
    std::thread other([&] { seen[0] = &text.str(); });
    seen[1] = &text.str();
    other.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->substr(95, 15), "zzzzzin piecesz");
}

} // namespace
