// The string's own buffer: growing keeps the text, a text taken from the string itself survives
// the string's growing, and text written in place keeps what was there.
#include <String.h>
#include <StringInPlace.h>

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
    EXPECT_EQ(kit::StringInPlace::view(moved).substr(0, 11), "hello world");
    EXPECT_EQ(moved.String()[3011], '\0');
}

TEST(String, LockedBufferEndsAtWhatWasWritten)
{
    BString text("abc");
    char* buffer = text.LockBuffer(10);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer, 10), std::string("abc\0\0\0\0\0\0\0", 10));
    buffer[3] = 'd';
    text.UnlockBuffer(); // at the first NUL
    EXPECT_STREQ(text.String(), "abcd");
    buffer = text.LockBuffer(2); // never shorter than the text
    buffer[1] = '\0';
    text.UnlockBuffer(3);
    EXPECT_STREQ(text.String(), "a");
    EXPECT_NE(BString().LockBuffer(0), nullptr);
}

TEST(String, RoomKeepsTheTextAndTakesTheWrittenLength)
{
    BString text("start");
    char* room = kit::StringInPlace::room(text, 3);
    EXPECT_EQ(room, text.String());
    EXPECT_STREQ(text.String(), "start"); // never less room than the text
    room = kit::StringInPlace::room(text, 100000);
    EXPECT_EQ(std::string(room, 5), "start");
    std::string more(99995, 'm');
    more.copy(room + 5, more.size());
    kit::StringInPlace::set_nul_free_length(text, 100000);
    EXPECT_EQ(kit::StringInPlace::view(text), "start" + more);
    EXPECT_EQ(text.String()[100000], '\0');
    kit::StringInPlace::set_nul_free_length(text, 2);
    EXPECT_STREQ(text.String(), "st");

    BString fresh;
    kit::StringInPlace::set_nul_free_length(fresh, 0);
    EXPECT_STREQ(fresh.String(), "");
}

} // namespace
