// The string's own buffer: growing keeps the text, a text taken from the string itself survives
// the string's growing, and text written in place keeps what was there.
#include <String.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(String, TextFromItsOwnBufferSurvivesGrowing)
{
    BString text("abc");
    text += text; // the buffer grows while its own text is appended
    EXPECT_STREQ(text.String(), "abcabc");
    text.Append(text.String() + 1, 3);
    EXPECT_STREQ(text.String(), "abcabcbca");
    text.Insert(text.String() + 6, 2);
    EXPECT_STREQ(text.String(), "abbcacabcbca");
    text.Prepend(text.String() + 9);
    EXPECT_STREQ(text.String(), "bcaabbcacabcbca");
    text.SetTo(text.String() + 3, 4);
    EXPECT_STREQ(text.String(), "abbc");
    const BString& same = text;
    text = same;
    EXPECT_STREQ(text.String(), "abbc");
}

TEST(String, EditsKeepTheTextEndedAndLeaveCopiesAlone)
{
    BString empty;
    EXPECT_STREQ(empty.String(), "");
    EXPECT_EQ(empty.Length(), 0);

    BString text("hello world");
    BString copy = text;
    text.Remove(5, 100); // a length past the end stops at the end
    EXPECT_STREQ(text.String(), "hello");
    text.Truncate(4);
    text << ' ' << int32(-42);
    EXPECT_STREQ(text.String(), "hell -42");
    EXPECT_STREQ(copy.String(), "hello world");
    EXPECT_EQ(copy.Length(), 11);

    BString moved = std::move(copy);
    EXPECT_STREQ(moved.String(), "hello world");
    EXPECT_STREQ(copy.String(), ""); // a moved-from string is empty
    EXPECT_EQ(copy.Length(), 0);
    copy += "again";
    EXPECT_STREQ(copy.String(), "again");

    std::string longer(1000, 'x');
    for (int i = 0; i < 3; i++)
        moved += longer.c_str();
    EXPECT_EQ(moved.Length(), 3011);
    EXPECT_EQ(std::string(moved.String(), 11), "hello world");
    EXPECT_EQ(moved.String()[3011], '\0');
}

// The locked buffer keeps the text and is never shorter than it; UnlockBuffer takes the length
// it is given (the writer's: a NUL written into the room is not looked for) and, with -1,
// ends the text at its first NUL; never beyond the room.
TEST(String, LockedBufferKeepsTheTextAndEndsWhereTheWriterSays)
{
    BString text("start");
    char* room = text.LockBuffer(3);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room, text.String());
    text.UnlockBuffer();
    EXPECT_STREQ(text.String(), "start");
    room = text.LockBuffer(100000);
    EXPECT_EQ(std::string(room, 5), "start");
    EXPECT_EQ(room[100000], '\0');
    std::string more(99995, 'm');
    more.copy(room + 5, more.size());
    text.UnlockBuffer(100000);
    EXPECT_EQ(text.Length(), 100000);
    EXPECT_EQ(std::string(text.String()), "start" + more);

    room = text.LockBuffer(10);
    room[2] = '\0';
    text.UnlockBuffer(4);
    EXPECT_EQ(text.Length(), 4);
    EXPECT_EQ(std::string(text.String(), 4), std::string("st\0r", 4));
    room = text.LockBuffer(10);
    room[1] = '\0';
    text.UnlockBuffer(-1);
    EXPECT_STREQ(text.String(), "s");
    room = text.LockBuffer(2);
    room[1] = 'x';
    text.UnlockBuffer(50);
    EXPECT_EQ(text.Length(), 2);
    EXPECT_STREQ(text.String(), "sx");

    BString fresh;
    EXPECT_NE(fresh.LockBuffer(0), nullptr);
    fresh.UnlockBuffer(0);
    EXPECT_STREQ(fresh.String(), "");
    EXPECT_EQ(BString("x").LockBuffer(-1), nullptr);
}

} // namespace
