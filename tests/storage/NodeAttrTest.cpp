/*
 * Exercises reading, writing, querying and removing attributes through BNode against files on a
 * real file system, and pins how they are stored as extended attributes. The fixture gives a test
 * a temporary file and an open node on it. Tests write through the node, then check the value
 * through the same node, through a second node on the same path, or through the raw xattr calls
 * that bypass the kit. The helpers supply recognisable bytes and turn read results into strings,
 * so a failed read shows up as a mismatch. Further tests cover size limits, a concurrent writer,
 * permissions, links, directories and bad arguments.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Directory.h>
#include <Node.h>
#include <TypeConstants.h>

#include "StorageTestSupport.h"
#include "TestSupport.h"

namespace {

// Repeats only every 182 bytes (26 times 7), so a shifted or misplaced chunk shows. Every seventh
// byte has 100 added, which puts it above 127: index 0 is 197, index 1 is plain 'b'. No byte is
// ever zero, so zeros in a result cannot come from here. A shorter pattern is a prefix of a longer
// one.
std::string pattern(size_t size)
{
    std::string value(size, '\0');
    for (size_t i = 0; i < size; ++i)
        value[i] = static_cast<char>('a' + i % 26 + (i % 7 == 0 ? 100 : 0));
    return value;
}

// Reads past the kit, so the stored layout itself can be compared. The buffer exceeds the 64 KiB
// that Linux allows for one value, so the call cannot fail for lack of room.
std::string raw_xattr(const std::string& path, const std::string& key)
{
    std::vector<char> buffer(70000);
    ssize_t length = getxattr(path.c_str(), key.c_str(), buffer.data(), buffer.size());
    return length < 0 ? std::string("<none>") : std::string(buffer.data(), length);
}

// The buffer has 16 bytes more than expected, so a value that is too long comes back longer and
// fails the comparison instead of being cut to fit. An error becomes a text such as "<status -1>",
// which the callers' expected values never match.
std::string read_value(const BNode& node, const char* name, size_t expected)
{
    std::string value(expected + 16, '#');
    ssize_t count = node.ReadAttr(name, B_ANY_TYPE, 0, value.data(), value.size());
    if (count < 0)
        return "<status " + std::to_string(count) + ">";
    value.resize(static_cast<size_t>(count));
    return value;
}

class NodeAttrTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so tests can rely on fNode
    // being set.
    void SetUp() override
    {
        test::write_file(fPath, "file contents stay");
        ASSERT_EQ(fNode.SetTo(fPath.c_str()), B_OK);
    }

    // Declaration order matters: fPath is built from fTemp, and members are destroyed in reverse,
    // so the node goes before the temporary folder.
    test::TempDir fTemp;
    std::string fPath = fTemp / "file";
    BNode fNode;
};

TEST_F(NodeAttrTest, RoundTripOfTypesAndSizes)
{
    struct Case {
        type_code type;
        size_t size;
    };
    // The rows reuse one attribute name, so each write also replaces the previous row's type and
    // size. The fifth type contains a zero byte, which would be lost if the code were handled as a
    // C string.
    const Case table[] = {
        {B_STRING_TYPE, 0},         {B_STRING_TYPE, 1}, {B_RAW_TYPE, 3},
        {B_INT32_TYPE, 4},          {'zz\0\1', 5},      {B_STRING_TYPE, 100},
        {B_MIME_STRING_TYPE, 3000},
    };
    for (const Case& row : table) {
        SCOPED_TRACE("size " + std::to_string(row.size));
        std::string value = pattern(row.size);
        ASSERT_EQ(fNode.WriteAttr("sv:command", row.type, 0, value.data(), value.size()),
                  static_cast<ssize_t>(row.size));
        attr_info info{};
        ASSERT_EQ(fNode.GetAttrInfo("sv:command", &info), B_OK);
        EXPECT_EQ(info.type, row.type);
        EXPECT_EQ(info.size, static_cast<off_t>(row.size));
        // Any type passed to the read gets the stored value.
        EXPECT_EQ(read_value(fNode, "sv:command", row.size), value);
        // Another node on the same file sees the same.
        BNode other(fPath.c_str());
        EXPECT_EQ(read_value(other, "sv:command", row.size), value);
    }
    EXPECT_EQ(test::read_file(fPath), "file contents stay");
}

TEST_F(NodeAttrTest, StoredAsTypeCodeThenBytes)
{
    ASSERT_EQ(fNode.WriteAttr("BEOS:APP_SIG", B_STRING_TYPE, 0, "sig", 4), 4);
    // The length 8 is given because the text ends in a stored zero: four type bytes plus the four
    // written. The kit's name gains the prefix "user." on disk.
    EXPECT_EQ(raw_xattr(fPath, "user.BEOS:APP_SIG"), std::string("CSTRsig\0", 8));

    // A value written by another program in the same layout reads back.
    std::string foreign = std::string("RAWT") + "xyz";
    ASSERT_EQ(setxattr(fPath.c_str(), "user.other", foreign.data(), foreign.size(), 0), 0);
    attr_info info{};
    ASSERT_EQ(fNode.GetAttrInfo("other", &info), B_OK);
    EXPECT_EQ(info.type, B_RAW_TYPE);
    // Seven raw bytes less the four of the type code.
    EXPECT_EQ(info.size, 3);
}

TEST_F(NodeAttrTest, ShorterWriteReplacesTheWholeValue)
{
    std::string longValue = pattern(500);
    ASSERT_EQ(fNode.WriteAttr("sv:command", B_RAW_TYPE, 0, longValue.data(), 500), 500);
    ASSERT_EQ(fNode.WriteAttr("sv:command", B_STRING_TYPE, 0, "ls", 2), 2);
    attr_info info{};
    ASSERT_EQ(fNode.GetAttrInfo("sv:command", &info), B_OK);
    EXPECT_EQ(info.size, 2);
    EXPECT_EQ(info.type, B_STRING_TYPE);
    EXPECT_EQ(read_value(fNode, "sv:command", 2), "ls");
    // An empty write is not a removal: the attribute stays, with a size of 0.
    ASSERT_EQ(fNode.WriteAttr("sv:command", B_STRING_TYPE, 0, "", 0), 0);
    ASSERT_EQ(fNode.GetAttrInfo("sv:command", &info), B_OK);
    EXPECT_EQ(info.size, 0);
}

TEST_F(NodeAttrTest, ReadingFromAnOffset)
{
    ASSERT_EQ(fNode.WriteAttr("a", B_STRING_TYPE, 0, "0123456789", 10), 10);
    char buffer[16] = {};
    // Only 10 - 7 = 3 bytes remain, so the count is short though the buffer has room for 16.
    EXPECT_EQ(fNode.ReadAttr("a", B_STRING_TYPE, 7, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(fNode.ReadAttr("a", B_STRING_TYPE, 2, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    // Starting at or past the end is an empty read, not an error; only a negative offset is
    // refused.
    EXPECT_EQ(fNode.ReadAttr("a", B_STRING_TYPE, 10, buffer, sizeof buffer), 0);
    EXPECT_EQ(fNode.ReadAttr("a", B_STRING_TYPE, 1000, buffer, sizeof buffer), 0);
    EXPECT_EQ(fNode.ReadAttr("a", B_STRING_TYPE, -1, buffer, sizeof buffer), B_BAD_VALUE);
}

TEST_F(NodeAttrTest, WritingAtAnOffsetKeepsWhatLiesBefore)
{
    ASSERT_EQ(fNode.WriteAttr("a", B_STRING_TYPE, 0, "0123456789", 10), 10);
    // Four old bytes stay and two are added, giving six: the old tail "6789" is dropped, and the
    // new type replaces the old one for the whole value.
    ASSERT_EQ(fNode.WriteAttr("a", B_RAW_TYPE, 4, "xy", 2), 2);
    attr_info info{};
    ASSERT_EQ(fNode.GetAttrInfo("a", &info), B_OK);
    EXPECT_EQ(info.type, B_RAW_TYPE);
    EXPECT_EQ(read_value(fNode, "a", 6), "0123xy");

    // Past the end, and on a missing attribute, the gap is zeros.
    ASSERT_EQ(fNode.WriteAttr("a", B_RAW_TYPE, 8, "z", 1), 1);
    EXPECT_EQ(read_value(fNode, "a", 9), std::string("0123xy\0\0z", 9));
    ASSERT_EQ(fNode.WriteAttr("fresh", B_RAW_TYPE, 2, "q", 1), 1);
    EXPECT_EQ(read_value(fNode, "fresh", 3), std::string("\0\0q", 3));
}

TEST_F(NodeAttrTest, MissingAndForeignValues)
{
    attr_info info{};
    char buffer[8];
    EXPECT_EQ(fNode.GetAttrInfo("missing", &info), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(fNode.ReadAttr("missing", B_STRING_TYPE, 0, buffer, sizeof buffer),
              B_ENTRY_NOT_FOUND);
    EXPECT_EQ(fNode.RemoveAttr("missing"), B_ENTRY_NOT_FOUND);

    // Values too short to hold a type code come from some other program.
    for (size_t size : {0u, 1u, 3u}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(setxattr(fPath.c_str(), "user.short", "abc", size, 0), 0);
        EXPECT_EQ(fNode.GetAttrInfo("short", &info), B_BAD_DATA);
        EXPECT_EQ(fNode.ReadAttr("short", B_STRING_TYPE, 0, buffer, sizeof buffer), B_BAD_DATA);
    }
    // Writing over such a value from the start makes it readable again.
    ASSERT_EQ(fNode.WriteAttr("short", B_STRING_TYPE, 0, "ok", 2), 2);
    EXPECT_EQ(read_value(fNode, "short", 2), "ok");

    ASSERT_EQ(fNode.RemoveAttr("short"), B_OK);
    EXPECT_EQ(fNode.GetAttrInfo("short", &info), B_ENTRY_NOT_FOUND);
}

// The size of the largest value the file system of node keeps under one attribute (found by
// writing "big"; the attribute holds some value afterwards).
size_t largest_value_kept(BNode& node)
{
    // The type code shares the 64 KiB limit, hence the 4 taken off. The search assumes that if one
    // size is refused, larger ones are too; low has been accepted, or is the untested 0.
    size_t low = 0, high = 65536 - 4;
    while (low < high) {
        // Rounds up so the loop ends: with low 3 and high 4 it tries 4, whereas rounding down
        // would try 3 and leave low unchanged for ever.
        size_t middle = (low + high + 1) / 2;
        std::string candidate = pattern(middle);
        if (node.WriteAttr("big", B_RAW_TYPE, 0, candidate.data(), middle) ==
            static_cast<ssize_t>(middle))
            low = middle;
        else
            high = middle - 1;
    }
    // Callers start without the attribute, which lets the refusal test expect it to be missing at
    // its end.
    node.RemoveAttr("big");
    return low;
}

TEST_F(NodeAttrTest, TooLargeValueIsRefused)
{
    // Beyond what this file system keeps (ext4 holds about one block, tmpfs up to 64 KiB), and
    // beyond what any extended attribute can hold at all.
    size_t beyond = largest_value_kept(fNode) + 1;
    for (size_t size : {beyond, size_t{65536}, size_t{70000}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        std::string value = pattern(size);
        EXPECT_EQ(fNode.WriteAttr("big", B_STRING_TYPE, 0, value.data(), value.size()),
                  B_DEVICE_FULL);
    }
    // One byte at this offset would need a zero-filled gap of 1 TiB before it, so the small buffer
    // does not make the write acceptable.
    EXPECT_EQ(fNode.WriteAttr("big", B_STRING_TYPE, off_t(1) << 40, "x", 1), B_DEVICE_FULL);
    attr_info info{};
    EXPECT_EQ(fNode.GetAttrInfo("big", &info), B_ENTRY_NOT_FOUND);
}

TEST_F(NodeAttrTest, LargestStoredValueReadsBack)
{
    // The largest value this file system takes is read back whole.
    size_t low = largest_value_kept(fNode);
    // Guards against a file system that refuses nearly everything, where the search would end near
    // 0 and the check below would prove little.
    ASSERT_GT(low, 1000u);
    std::string value = pattern(low);
    ASSERT_EQ(fNode.WriteAttr("big", B_RAW_TYPE, 0, value.data(), low), static_cast<ssize_t>(low));
    attr_info info{};
    ASSERT_EQ(fNode.GetAttrInfo("big", &info), B_OK);
    EXPECT_EQ(info.size, static_cast<off_t>(low));
    EXPECT_EQ(read_value(fNode, "big", low), value);
}

// Values larger than a read takes at once (a file system other than ext4 holds up to 64 KiB)
// are read whole as well, the small ones in one read.
TEST(NodeAttrLarge, ValuesOfEverySizeReadBackWhole)
{
    test::SmallFileSystem disk(1 << 20, 256);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string path = disk / "file";
    test::write_file(path, "");
    BNode node(path.c_str());
    ASSERT_EQ(node.InitCheck(), B_OK);
    // With the type code, 4091, 4092 and 4093 make raw values of 4095, 4096 and 4097 bytes, one on
    // each side of 4096 and one exactly on it.
    for (size_t size : {0u, 1u, 4091u, 4092u, 4093u, 5000u, 40000u}) {
        SCOPED_TRACE(size);
        std::string value = pattern(size);
        ASSERT_EQ(node.WriteAttr("big", B_RAW_TYPE, 0, value.data(), size),
                  static_cast<ssize_t>(size));
        attr_info info{};
        ASSERT_EQ(node.GetAttrInfo("big", &info), B_OK);
        EXPECT_EQ(info.size, static_cast<off_t>(size));
        EXPECT_EQ(info.type, static_cast<type_code>(B_RAW_TYPE));
        EXPECT_EQ(read_value(node, "big", size), value);
    }
}

// Another program rewrites the value between the kits' asking for its size and reading it:
// every read still answers one whole value.
TEST_F(NodeAttrTest, ValueChangingSizeWhileRead)
{
    test::Watchdog watchdog;
    // These go straight to setxattr, so the type code is spelled out. The short value is a prefix
    // of the long one, so only the length tells a whole short value from a truncated long one.
    const std::string shortRaw = "CSTR" + pattern(10);
    const std::string longRaw = "CSTR" + pattern(2000);
    ASSERT_EQ(setxattr(fPath.c_str(), "user.racy", shortRaw.data(), shortRaw.size(), 0), 0);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (bool grow = true; !stop.load(); grow = !grow) {
            const std::string& raw = grow ? longRaw : shortRaw;
            setxattr(fPath.c_str(), "user.racy", raw.data(), raw.size(), 0);
        }
    });
    // Failures are counted rather than asserted inside the loop: leaving the function before the
    // join would destroy a running thread and end the whole program. The loop stops after the
    // first bad round.
    int failures = 0;
    for (int i = 0; i < 20000 && failures == 0; ++i) {
        attr_info info{};
        std::string value = read_value(fNode, "racy", 2000);
        failures += fNode.GetAttrInfo("racy", &info) != B_OK;
        // Any mixture or cut, such as the first 500 bytes of the long value, equals neither string
        // and counts as a failure.
        failures += value != shortRaw.substr(4) && value != longRaw.substr(4);
    }
    stop = true;
    writer.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(NodeAttrTest, ReadOnlyFileRefusesWrites)
{
    ASSERT_EQ(fNode.WriteAttr("a", B_STRING_TYPE, 0, "old", 3), 3);
    // Lets other users pass through the temporary folder, so that a refusal below comes from the
    // file's own mode.
    ASSERT_EQ(chmod(fTemp.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(fPath.c_str(), 0444), 0);
    // Root ignores mode bits, so the check needs ordinary rights. The node is opened inside the
    // callback to have the open itself happen under them; opening and reading must still work
    // while the write is denied.
    EXPECT_TRUE(test::holds_unprivileged([&] {
        BNode node(fPath.c_str());
        return node.InitCheck() == B_OK &&
               node.WriteAttr("a", B_STRING_TYPE, 0, "new", 3) == B_PERMISSION_DENIED &&
               read_value(node, "a", 3) == "old";
    }));
    EXPECT_EQ(read_value(fNode, "a", 3), "old");
}

TEST_F(NodeAttrTest, NodesOfDirectoriesAndLinks)
{
    // A node set through a link is the file it names.
    storage_test::make_link("file", fTemp / "link");
    // Linux accepts user attributes on regular files and directories but not on symbolic links, so
    // this write can only succeed on the target.
    BNode viaLink((fTemp / "link").c_str());
    ASSERT_EQ(viaLink.WriteAttr("a", B_STRING_TYPE, 0, "via", 3), 3);
    EXPECT_EQ(read_value(fNode, "a", 3), "via");
    EXPECT_TRUE(viaLink.IsFile());

    BDirectory dir(fTemp.path().c_str());
    ASSERT_EQ(dir.WriteAttr("d", B_INT32_TYPE, 0, "1234", 4), 4);
    EXPECT_EQ(read_value(dir, "d", 4), "1234");
    BNode dirNode(fTemp.path().c_str());
    EXPECT_EQ(read_value(dirNode, "d", 4), "1234");
    EXPECT_TRUE(dirNode.IsDirectory());
}

TEST_F(NodeAttrTest, UnsetNodeAndBadArguments)
{
    BNode unset;
    BNode failed((fTemp / "missing").c_str());
    EXPECT_EQ(failed.InitCheck(), B_ENTRY_NOT_FOUND);
    char buffer[4];
    attr_info info{};
    struct stat st {};
    // A node whose setup failed answers like one never set: its InitCheck keeps the original
    // reason, but the operations report B_NO_INIT.
    for (BNode* node : {&unset, &failed}) {
        EXPECT_EQ(node->GetAttrInfo("a", &info), B_NO_INIT);
        EXPECT_EQ(node->ReadAttr("a", B_STRING_TYPE, 0, buffer, sizeof buffer), B_NO_INIT);
        EXPECT_EQ(node->WriteAttr("a", B_STRING_TYPE, 0, "x", 1), B_NO_INIT);
        EXPECT_EQ(node->RemoveAttr("a"), B_NO_INIT);
        EXPECT_EQ(node->GetStat(&st), B_NO_INIT);
    }
    EXPECT_EQ(fNode.GetAttrInfo(nullptr, &info), B_BAD_VALUE);
    EXPECT_EQ(fNode.GetAttrInfo("a", nullptr), B_BAD_VALUE);
    EXPECT_EQ(fNode.ReadAttr(nullptr, 0, 0, buffer, 1), B_BAD_VALUE);
    EXPECT_EQ(fNode.ReadAttr("a", 0, 0, nullptr, 1), B_BAD_VALUE);
    EXPECT_EQ(fNode.WriteAttr(nullptr, 0, 0, "x", 1), B_BAD_VALUE);
    EXPECT_EQ(fNode.WriteAttr("a", 0, 0, nullptr, 1), B_BAD_VALUE);
    EXPECT_EQ(fNode.WriteAttr("a", 0, -1, "x", 1), B_BAD_VALUE);
    EXPECT_EQ(fNode.RemoveAttr(nullptr), B_BAD_VALUE);
    EXPECT_EQ(fNode.GetStat(nullptr), B_BAD_VALUE);
    // The casts choose an overload, since a bare nullptr would fit more than one.
    EXPECT_EQ(fNode.SetTo(static_cast<const char*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(fNode.SetTo(static_cast<const entry_ref*>(nullptr)), B_BAD_VALUE);

    // A name longer than the kernel takes is refused, not retried for ever.
    std::string longName(300, 'n');
    // Linux limits an attribute name to 255 bytes. The temporary nodes keep these checks
    // independent of the failed SetTo calls on fNode above.
    EXPECT_EQ(BNode(fPath.c_str()).GetAttrInfo(longName.c_str(), &info), B_NAME_TOO_LONG);
    EXPECT_EQ(BNode(fPath.c_str()).WriteAttr(longName.c_str(), 0, 0, "x", 1), B_NAME_TOO_LONG);
}

} // namespace
