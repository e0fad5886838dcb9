#include <DataIO.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string contents(const BMallocIO& io)
{
    return std::string(static_cast<const char*>(io.Buffer()), io.BufferLength());
}

TEST(MallocIO, SequentialAndPositionedAccessShareOneBuffer)
{
    BMallocIO io;
    EXPECT_EQ(io.Write("hello", 5), 5);
    EXPECT_EQ(io.Write(" world", 6), 6);
    EXPECT_EQ(io.Position(), 11);
    EXPECT_EQ(io.WriteAt(0, "J", 1), 1);
    EXPECT_EQ(io.Position(), 11);
    EXPECT_EQ(contents(io), "Jello world");

    char buffer[16] = {};
    EXPECT_EQ(io.Read(buffer, sizeof buffer), 0);
    EXPECT_EQ(io.Seek(-5, SEEK_END), 6);
    EXPECT_EQ(io.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "wor");
    EXPECT_EQ(io.Position(), 9);
    EXPECT_EQ(io.Seek(-2, SEEK_CUR), 7);
    EXPECT_EQ(io.ReadAt(9, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "ld");
    EXPECT_EQ(io.ReadAt(11, buffer, 1), 0);
    EXPECT_EQ(io.ReadAt(500, buffer, 1), 0);
    EXPECT_EQ(io.Position(), 7);
}

TEST(MallocIO, SeekingPastTheEndThenWritingZeroFillsTheGap)
{
    BMallocIO io;
    io.Write("ab", 2);
    EXPECT_EQ(io.Seek(10, SEEK_SET), 10);
    EXPECT_EQ(io.BufferLength(), 2u);
    EXPECT_EQ(io.Write("z", 1), 1);
    EXPECT_EQ(contents(io), std::string("ab") + std::string(8, '\0') + "z");

    // Shrinking and growing again: the regrown part reads as zero, not the old bytes.
    EXPECT_EQ(io.SetSize(1), B_OK);
    EXPECT_EQ(io.SetSize(4), B_OK);
    EXPECT_EQ(contents(io), std::string("a") + std::string(3, '\0'));
}

TEST(MallocIO, RefusesPositionsBeforeTheStart)
{
    BMallocIO io;
    io.Write("abc", 3);
    char byte;
    struct Case {
        const char* label;
        off_t result;
    };
    const Case cases[] = {
        {"seek before start", io.Seek(-1, SEEK_SET)},
        {"seek back too far", io.Seek(-4, SEEK_END)},
        {"unknown whence", io.Seek(0, 77)},
        {"read at negative", io.ReadAt(-1, &byte, 1)},
        {"write at negative", io.WriteAt(-1, "x", 1)},
        {"negative size", io.SetSize(-1)},
    };
    for (const Case& c : cases)
        EXPECT_LT(c.result, 0) << c.label;
    EXPECT_EQ(io.Position(), 3);
    EXPECT_EQ(contents(io), "abc");
}

TEST(MallocIO, ManySmallWritesKeepEveryByte)
{
    BMallocIO io;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        ASSERT_EQ(io.Write(&c, 1), 1);
        expected += c;
    }
    EXPECT_EQ(contents(io), expected);
}

TEST(MemoryIO, ReadsTheCallersBytesAndRefusesWrites)
{
    const char data[] = "0123456789";
    BMemoryIO io(data, 10);
    char buffer[8] = {};
    EXPECT_EQ(io.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(io.Seek(8, SEEK_SET), 8);
    EXPECT_EQ(io.Read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(io.Read(buffer, 8), 0);

    EXPECT_EQ(io.Seek(0, SEEK_SET), 0);
    EXPECT_EQ(io.Write("x", 1), B_NOT_ALLOWED);
    EXPECT_EQ(io.WriteAt(0, "x", 1), B_NOT_ALLOWED);
    EXPECT_EQ(io.SetSize(3), B_NOT_ALLOWED);
    EXPECT_EQ(io.Position(), 0);
    EXPECT_EQ(std::string(data), "0123456789");
}

} // namespace
