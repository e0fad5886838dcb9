/*
 * Checks how byte streams keep their position, treat their end and refuse bad requests, and how a
 * block gets written to a stream that takes only part of it at a time. The growing memory stream
 * is judged by its own buffer, which can be inspected without moving the position. For the partial
 * writes, StingyIO keeps what it accepted, so status, reported count and bytes can be compared
 * together. A message is flattened to the same kind of stream and must give the bytes it gives to
 * a plain buffer.
 */
#include <DataIO.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Goes by the stored length, not by a terminator, so zero bytes from a filled gap are kept.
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
    // Overwrites in place and leaves the position at 11, where the next sequential access starts.
    EXPECT_EQ(io.WriteAt(0, "J", 1), 1);
    EXPECT_EQ(io.Position(), 11);
    EXPECT_EQ(contents(io), "Jello world");

    char buffer[16] = {};
    // The position is at the end, which reads as 0 bytes, not as an error.
    EXPECT_EQ(io.Read(buffer, sizeof buffer), 0);
    // 11 - 5 = 6, the "w"; reading 3 bytes moves to 9, and 2 back gives 7.
    EXPECT_EQ(io.Seek(-5, SEEK_END), 6);
    EXPECT_EQ(io.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "wor");
    EXPECT_EQ(io.Position(), 9);
    EXPECT_EQ(io.Seek(-2, SEEK_CUR), 7);
    // Cut to the 11 - 9 = 2 bytes left, though 16 were asked for.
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
    // Seeking alone doesn't grow the buffer; the write does, to 2 + 8 zeros + 1 = 11 bytes.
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
    // The calls run in this order on one stream while the table is built, so the two checks after
    // the loop show that none of them moved the position or changed a byte. Seeking -4 from the
    // end of 3 bytes would land at -1.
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
        // The cycling letters make a lost or repeated byte shift all that follow.
        char c = static_cast<char>('a' + i % 26);
        ASSERT_EQ(io.Write(&c, 1), 1);
        expected += c;
    }
    EXPECT_EQ(contents(io), expected);
}

TEST(MemoryIO, ReadsTheCallersBytesAndRefusesWrites)
{
    const char data[] = "0123456789";
    // Ten digits without the array's terminator, so the last read below finds the end after "9".
    BMemoryIO io(data, 10);
    char buffer[8] = {};
    EXPECT_EQ(io.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(io.Seek(8, SEEK_SET), 8);
    EXPECT_EQ(io.Read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(io.Read(buffer, 8), 0);

    EXPECT_EQ(io.Seek(0, SEEK_SET), 0);
    // At position 0 there is room for a byte, so the refusal is not about space.
    EXPECT_EQ(io.Write("x", 1), B_NOT_ALLOWED);
    EXPECT_EQ(io.WriteAt(0, "x", 1), B_NOT_ALLOWED);
    EXPECT_EQ(io.SetSize(3), B_NOT_ALLOWED);
    EXPECT_EQ(io.Position(), 0);
    EXPECT_EQ(std::string(data), "0123456789");
}

// A stream that takes at most a few bytes per Write, and from some point on none at all or only
// failures, as pipes, full disks and broken devices do.
class StingyIO : public BDataIO {
public:
    StingyIO(size_t perWrite, size_t capacity, ssize_t whenFull)
        : fPerWrite(perWrite), fCapacity(capacity), fWhenFull(whenFull)
    {
    }
    ssize_t Read(void*, size_t) override { return B_NOT_ALLOWED; }
    ssize_t Write(const void* buffer, size_t size) override
    {
        // Can't wrap around: no write appends more than the room left.
        size_t room = fCapacity - fData.size();
        if (room == 0)
            return fWhenFull;
        // With 26 bytes offered, 3 per write and room for 10, it takes 3, 3, 3 and 1; the next
        // call gets fWhenFull.
        size_t count = std::min({size, fPerWrite, room});
        fData.append(static_cast<const char*>(buffer), count);
        return static_cast<ssize_t>(count);
    }
    std::string fData;

private:
    size_t fPerWrite;
    size_t fCapacity;
    ssize_t fWhenFull;
};

TEST(DataIO, WriteExactlyGoesOnAfterShortWritesAndStopsAtTheFirstThatFails)
{
    const std::string text = "twenty-six letters, a to z";
    struct Case {
        const char* label;
        size_t capacity;
        ssize_t whenFull;
        status_t expected;
        size_t written;
    };
    // The second row takes eight writes of 3 and one of 1, then 0. A write that takes nothing has
    // to end the loop with B_ERROR, or it would never finish.
    const Case cases[] = {
        {"room for all", 1000, 0, B_OK, text.size()},
        {"room for all but the last byte, then nothing", text.size() - 1, 0, B_ERROR,
         text.size() - 1},
        {"full after ten bytes", 10, B_DEVICE_FULL, B_DEVICE_FULL, 10},
        {"no room at all", 0, B_IO_ERROR, B_IO_ERROR, 0},
    };
    for (const Case& c : cases) {
        StingyIO io(3, c.capacity, c.whenFull);
        // A value no case expects, so the count must be set even when nothing was written.
        size_t written = 12345;
        EXPECT_EQ(io.WriteExactly(text.data(), text.size(), &written), c.expected) << c.label;
        EXPECT_EQ(written, c.written) << c.label;
        EXPECT_EQ(io.fData, text.substr(0, c.written)) << c.label;
    }
}

TEST(DataIO, AFlattenedMessageReachesAStingyStreamWholeOrReportsWhereItStopped)
{
    BMessage message('stng');
    message.AddString("text", "long enough to take many small writes");
    message.AddPoint("winloc", BPoint(-40, 310));
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    ASSERT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);

    StingyIO roomy(5, 1000, 0);
    ssize_t size = -1;
    EXPECT_EQ(message.Flatten(&roomy, &size), B_OK);
    EXPECT_EQ(size, message.FlattenedSize());
    EXPECT_EQ(roomy.fData, bytes);

    // Four writes of 5 fit. `size` still holds the full length from before, so 20 shows that a
    // failure reports the bytes accepted.
    StingyIO full(5, 20, B_DEVICE_FULL);
    EXPECT_EQ(message.Flatten(&full, &size), B_DEVICE_FULL);
    EXPECT_EQ(size, 20);
    EXPECT_EQ(full.fData, bytes.substr(0, 20));
}

} // namespace
