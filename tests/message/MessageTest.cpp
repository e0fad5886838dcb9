/*
 * Exercises BMessage end to end: typed fields are added, found and removed, and messages are
 * copied, flattened, read back from whole, cut or damaged bytes, and printed. A table of typed
 * cases drives both the per-type test and the builder of a message with many fields, which later
 * tests reuse. Messages are mostly compared by their flattened bytes, so one string comparison
 * covers the what-code, field order, types and items. The tests share no state, but the builder
 * numbers its values in table order, and several expectations depend on those numbers.
 */
#include <Message.h>

#include <File.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EntryAccess.h"
#include "MessageAccess.h"
#include "TestSupport.h"

namespace {

// Gives the bytes used as a message's identity when two messages are compared. The buffer is sized
// from FlattenedSize(), so a size that is too small shows up as a failed Flatten. EXPECT is used
// because gtest's ASSERT macros cannot be used in a function that returns a value.
std::string flat(const BMessage& message)
{
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    return bytes;
}

// Builds the same ref for the same k, so a test can recreate the expected value instead of storing
// it. Device, directory and name all differ from one k to the next, while the folder path repeats
// every three: k = 4 gives device 104, directory 7004, "file 4" and "/tmp/dir 1".
entry_ref make_ref(int k)
{
    std::string leaf = "file " + std::to_string(k);
    entry_ref ref(static_cast<dev_t>(100 + k), static_cast<ino_t>(7000 + k), leaf.c_str());
    kit::EntryAccess::dir_path(ref) = "/tmp/dir " + std::to_string(k % 3);
    return ref;
}

// Compares the folder path as well as the three public members. Names are checked for null first
// because strcmp must not get a null pointer; two refs without names count as equal.
bool same_ref(const entry_ref& a, const entry_ref& b)
{
    return a.device == b.device && a.directory == b.directory &&
           kit::EntryAccess::dir_path(a) == kit::EntryAccess::dir_path(b) &&
           (a.name == nullptr ? b.name == nullptr
                              : b.name != nullptr && strcmp(a.name, b.name) == 0);
}

// One type of field: how to add the k-th value and how to find an item and compare it with
// the value it should hold.
struct TypedCase {
    const char* label;
    type_code type;
    std::function<status_t(BMessage&, const char*, int)> add;
    // Answers the status of the lookup; sets *equal when it found the k-th value.
    std::function<status_t(const BMessage&, const char*, int32, int, bool*)> find;
};

// The order of the rows matters: rich_message() and the truncation test number their values by
// walking this table, so a new row in the middle changes the values of the rows after it. In the
// find functions, locals start at something the k-th value never equals, so a lookup that reports
// success without writing its result is still caught.
std::vector<TypedCase> typed_cases()
{
    return {
        {"ref", B_REF_TYPE,
         [](BMessage& m, const char* n, int k) {
             entry_ref ref = make_ref(k);
             return m.AddRef(n, &ref);
         },
         [](const BMessage& m, const char* n, int32 i, int k, bool* equal) {
             entry_ref ref;
             status_t s = m.FindRef(n, i, &ref);
             *equal = same_ref(ref, make_ref(k));
             return s;
         }},
        {"point", B_POINT_TYPE,
         [](BMessage& m, const char* n, int k) { return m.AddPoint(n, BPoint(k + 0.5f, -k)); },
         [](const BMessage& m, const char* n, int32 i, int k, bool* equal) {
             // The halves are exact in a float, so comparing with == is sound; k = 3 gives (3.5,
             // -3).
             BPoint p;
             status_t s = m.FindPoint(n, i, &p);
             *equal = p == BPoint(k + 0.5f, -k);
             return s;
         }},
        {"rect", B_RECT_TYPE,
         [](BMessage& m, const char* n, int k) { return m.AddRect(n, BRect(k, 2, 30 + k, 40)); },
         [](const BMessage& m, const char* n, int32 i, int k, bool* equal) {
             BRect r;
             status_t s = m.FindRect(n, i, &r);
             *equal = r == BRect(k, 2, 30 + k, 40);
             return s;
         }},
        {"string", B_STRING_TYPE,
         [](BMessage& m, const char* n, int k) {
             return m.AddString(n, ("text " + std::to_string(k)).c_str());
         },
         [](const BMessage& m, const char* n, int32 i, int k, bool* equal) {
             const char* text = nullptr;
             status_t s = m.FindString(n, i, &text);
             *equal = text != nullptr && text == "text " + std::to_string(k);
             return s;
         }},
        {"BString", B_STRING_TYPE,
         [](BMessage& m, const char* n, int k) {
             // k = 0 covers the empty string and other values give k letters, so k = 2 is "xx".
             // The temporary std::string lives until the end of the full expression, which keeps
             // its c_str() valid while the BString is built.
             return m.AddString(n, BString(k == 0 ? "" : std::string(k, 'x').c_str()));
         },
         [](const BMessage& m, const char* n, int32 i, int k, bool* equal) {
             // The starting text must be replaced even when the stored string is empty, which a
             // default-constructed BString would not reveal.
             BString text("unchanged");
             status_t s = m.FindString(n, i, &text);
             *equal = text == BString(k == 0 ? "" : std::string(k, 'x').c_str());
             return s;
         }},
        {"int32", B_INT32_TYPE,
         [](BMessage& m, const char* n, int k) { return m.AddInt32(n, -7 * k); },
         [](const BMessage& m, const char* n, int32 i, int k, bool* equal) {
             int32 v = 1;
             status_t s = m.FindInt32(n, i, &v);
             *equal = v == -7 * k;
             return s;
         }},
        {"int64", B_INT64_TYPE,
         [](BMessage& m, const char* n, int k) { return m.AddInt64(n, (int64(1) << 40) * k); },
         [](const BMessage& m, const char* n, int32 i, int k, bool* equal) {
             // The values are multiples of 2 to the 40th, so the low 32 bits are zero: code that
             // cut an item to 32 bits would give back 0 for k = 1 instead of 1099511627776.
             int64 v = 1;
             status_t s = m.FindInt64(n, i, &v);
             *equal = v == (int64(1) << 40) * k;
             return s;
         }},
        {"bool", B_BOOL_TYPE, [](BMessage& m, const char* n, int k) { return m.AddBool(n, k % 2); },
         [](const BMessage& m, const char* n, int32 i, int k, bool* equal) {
             // Starts as the opposite of the expected value, since a bool has no third value to
             // serve as a marker.
             bool v = !(k % 2);
             status_t s = m.FindBool(n, i, &v);
             *equal = v == bool(k % 2);
             return s;
         }},
        {"float", B_FLOAT_TYPE,
         [](BMessage& m, const char* n, int k) { return m.AddFloat(n, k / 4.0f); },
         [](const BMessage& m, const char* n, int32 i, int k, bool* equal) {
             float v = -1;
             status_t s = m.FindFloat(n, i, &v);
             *equal = v == k / 4.0f;
             return s;
         }},
    };
}

// A message with a field of every type, several items each, in a known order.
BMessage rich_message()
{
    // Each label doubles as a field name, which keeps "string" and "BString" apart although both
    // have the same type code. k runs on across the fields: refs take 0 to 2, points 3 to 5,
    // strings 9 to 11 and int32 items 15 to 17, so the middle int32 is -7 * 16 = -112. The
    // printing test looks for values worked out this way.
    BMessage message('rich');
    int k = 0;
    for (const TypedCase& c : typed_cases()) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.add(message, c.label, k++), B_OK) << c.label;
    }
    // This field has one item and comes last, and the truncation test rebuilds the message in
    // exactly this order.
    EXPECT_EQ(message.AddPoint("winloc", BPoint(-12, 345)), B_OK);
    return message;
}

class TypedFields : public testing::TestWithParam<TypedCase> {};

// Runs once for each row of the table. The three failures are told apart by code: an index outside
// 0 to 2, a name that is not there, and a name that exists with another type.
TEST_P(TypedFields, ItemsComeBackInOrderAndLookupsFailWithTheRightCode)
{
    const TypedCase& c = GetParam();
    BMessage message;
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(c.add(message, "field", k), B_OK);

    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(message.GetInfo("field", &type, &count), B_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(count, 3);
    for (int k = 0; k < 3; ++k) {
        bool equal = false;
        EXPECT_EQ(c.find(message, "field", k, k, &equal), B_OK) << k;
        EXPECT_TRUE(equal) << k;
    }

    // The find functions assign the flag even when the lookup fails, by comparing whatever the
    // local holds, so only the status means anything here.
    bool ignored = false;
    EXPECT_EQ(c.find(message, "field", 3, 0, &ignored), B_BAD_INDEX);
    EXPECT_EQ(c.find(message, "field", -1, 0, &ignored), B_BAD_INDEX);
    EXPECT_EQ(c.find(message, "missing", 0, 0, &ignored), B_NAME_NOT_FOUND);

    // A field of another type under the same name: lookups and additions of this type fail.
    BMessage other;
    // Picks a type that differs from the tested one. Both candidates take 4 bytes, so the same
    // AddData call fits either, and the int32 row gets a float field while the others get an int32
    // field.
    type_code otherType = c.type == B_INT32_TYPE ? B_FLOAT_TYPE : B_INT32_TYPE;
    int32 value = 5;
    ASSERT_EQ(other.AddData("field", otherType, &value, 4), B_OK);
    EXPECT_EQ(c.find(other, "field", 0, 0, &ignored), B_BAD_TYPE);
    EXPECT_EQ(c.add(other, "field", 0), B_BAD_TYPE);
    // The refused addition must leave the existing field as it was, still with one item.
    EXPECT_EQ(other.GetInfo("field", &type, &count), B_OK);
    EXPECT_EQ(count, 1);

    // Any type finds the raw item.
    const void* data = nullptr;
    ssize_t size = 0;
    EXPECT_EQ(message.FindData("field", B_ANY_TYPE, 2, &data, &size), B_OK);
    EXPECT_GT(size, 0);
    EXPECT_TRUE(message.HasData("field", c.type, 2));
    EXPECT_FALSE(message.HasData("field", c.type, 3));
}

// gtest builds the test names from the labels, so a label must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(AllTypes, TypedFields, testing::ValuesIn(typed_cases()),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(MessageAddData, RefusesItemsThatDoNotFitTheirTypeAndBadNames)
{
    // The rest of the array is zero, so the size alone decides whether a string item is well
    // formed: 3 bytes stop before the NUL, 4 bytes include it.
    const char bytes[32] = "abc";
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    struct Case {
        const char* label;
        const char* name;
        type_code type;
        const void* data;
        ssize_t size;
        status_t expected;
    };
    // Fixed-size types take exactly their own size, strings need their closing NUL, and raw data
    // may be empty. The name limit is tested on both sides, at 255 and 256 bytes. B_ANY_TYPE is a
    // wildcard for lookups only, so adding a field with it is a type error.
    const Case cases[] = {
        {"point of 7 bytes", "p", B_POINT_TYPE, bytes, 7, B_BAD_VALUE},
        {"point of 9 bytes", "p", B_POINT_TYPE, bytes, 9, B_BAD_VALUE},
        {"rect of 8 bytes", "r", B_RECT_TYPE, bytes, 8, B_BAD_VALUE},
        {"int32 of 8 bytes", "i", B_INT32_TYPE, bytes, 8, B_BAD_VALUE},
        {"bool of 4 bytes", "b", B_BOOL_TYPE, bytes, 4, B_BAD_VALUE},
        {"string without NUL", "s", B_STRING_TYPE, bytes, 3, B_BAD_VALUE},
        {"empty string item", "s", B_STRING_TYPE, bytes, 0, B_BAD_VALUE},
        {"ref of junk", "f", B_REF_TYPE, bytes, 20, B_BAD_VALUE},
        {"negative size", "x", B_RAW_TYPE, bytes, -1, B_BAD_VALUE},
        {"null data", "x", B_RAW_TYPE, nullptr, 4, B_BAD_VALUE},
        {"null name", nullptr, B_RAW_TYPE, bytes, 4, B_BAD_VALUE},
        {"name of 256 bytes", tooLong.c_str(), B_RAW_TYPE, bytes, 4, B_BAD_VALUE},
        {"any type", "x", B_ANY_TYPE, bytes, 4, B_BAD_TYPE},
        {"name of 255 bytes", longest.c_str(), B_RAW_TYPE, bytes, 4, B_OK},
        {"string with its NUL", "s", B_STRING_TYPE, bytes, 4, B_OK},
        {"raw of any size", "x", B_RAW_TYPE, bytes, 0, B_OK},
    };
    for (const Case& c : cases) {
        BMessage message;
        EXPECT_EQ(message.AddData(c.name, c.type, c.data, c.size), c.expected) << c.label;
        // A refused item must not leave an empty field behind, so the message stays empty exactly
        // when the addition fails.
        EXPECT_EQ(message.IsEmpty(), c.expected != B_OK) << c.label;
    }
}

// AddRef refuses what AddData refuses for a ref's bytes, and adds what it takes as FindRef
// gives it back.
TEST(MessageAddRef, RefusesWhatCannotBeARefAndBadNames)
{
    using namespace std::string_literals;
    entry_ref good = make_ref(1);
    entry_ref nulInFolder = make_ref(2);
    // The s suffix makes a std::string of four characters, NUL included. A plain literal would be
    // cut at the NUL and give the ordinary path "/a".
    kit::EntryAccess::dir_path(nulInFolder) = "/a\0b"s;
    const std::string tooLong(256, 'n');
    struct Case {
        const char* label;
        const char* name;
        const entry_ref* ref;
        status_t expected;
    };
    const Case cases[] = {
        {"a NUL in the folder path", "refs", &nulInFolder, B_BAD_VALUE},
        {"null name", nullptr, &good, B_BAD_VALUE},
        {"name of 256 bytes", tooLong.c_str(), &good, B_BAD_VALUE},
        {"null ref", "refs", nullptr, B_BAD_VALUE},
        {"a field of another type", "other", &good, B_BAD_TYPE},
        {"a good ref", "refs", &good, B_OK},
    };
    for (const Case& c : cases) {
        BMessage message;
        // Every case starts with this field, which is what the case of another type collides with.
        ASSERT_EQ(message.AddInt32("other", 7), B_OK);
        EXPECT_EQ(message.AddRef(c.name, c.ref), c.expected) << c.label;
        int32 count = 0;
        // The field exists only if the addition succeeded, so a refusal may not create "refs" as a
        // side effect.
        EXPECT_EQ(message.GetInfo("refs", nullptr, &count) == B_OK, c.expected == B_OK) << c.label;
        if (c.expected != B_OK)
            continue;
        entry_ref found;
        ASSERT_EQ(message.FindRef("refs", &found), B_OK);
        EXPECT_TRUE(same_ref(found, good));
    }
}

// Always takes the first item, as a consumer working through a queue would. Closing the gap by
// moving all remaining items on each removal would add up to about 5 billion moves for 100000
// refs, so the cost of removing at the front matters here.
TEST(MessageRemoveData, DrainingRefsFromTheFrontYieldsThemInOrder)
{
    constexpr int kRefs = 100000;
    BMessage message;
    for (int k = 0; k < kRefs; ++k) {
        entry_ref ref = make_ref(k);
        ASSERT_EQ(message.AddRef("refs", &ref), B_OK);
    }
    ASSERT_EQ(message.AddInt32("other", 1), B_OK);

    int taken = 0;
    entry_ref ref;
    while (message.FindRef("refs", &ref) == B_OK) {
        // FAIL leaves the test at the first wrong ref, so one slip in the order does not produce
        // thousands of messages.
        if (!same_ref(ref, make_ref(taken)))
            FAIL() << "ref " << taken << " out of order: " << (ref.name ? ref.name : "(null)");
        ASSERT_EQ(message.RemoveData("refs", 0), B_OK);
        ++taken;
    }
    EXPECT_EQ(taken, kRefs);
    // Removing the last item removes the field itself, so later calls report a missing name and
    // not a bad index, and only "other" is still counted.
    EXPECT_EQ(message.FindRef("refs", &ref), B_NAME_NOT_FOUND);
    EXPECT_EQ(message.GetInfo("refs", nullptr), B_NAME_NOT_FOUND);
    EXPECT_EQ(message.RemoveData("refs", 0), B_NAME_NOT_FOUND);
    EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
}

TEST(MessageRemoveData, RemovesOneItemAndShiftsTheRest)
{
    BMessage message;
    for (int32 v : {10, 11, 12, 13})
        ASSERT_EQ(message.AddInt32("n", v), B_OK);
    EXPECT_EQ(message.RemoveData("n", 4), B_BAD_INDEX);
    EXPECT_EQ(message.RemoveData("n", -1), B_BAD_INDEX);
    // Indexes shift after each removal: taking index 1 from 10, 11, 12, 13 leaves 10, 12, 13, and
    // index 2 is then 13, which leaves 10, 12.
    ASSERT_EQ(message.RemoveData("n", 1), B_OK);
    ASSERT_EQ(message.RemoveData("n", 2), B_OK);
    std::vector<int32> left;
    int32 v = 0;
    for (int32 i = 0; message.FindInt32("n", i, &v) == B_OK; ++i)
        left.push_back(v);
    EXPECT_EQ(left, (std::vector<int32>{10, 12}));

    // A field that went away can come back with another type.
    ASSERT_EQ(message.RemoveName("n"), B_OK);
    EXPECT_EQ(message.RemoveName("n"), B_NAME_NOT_FOUND);
    EXPECT_EQ(message.AddString("n", "now text"), B_OK);
}

TEST(MessageCopy, CopiesAreDeepAndIndependent)
{
    BMessage original = rich_message();
    const std::string before = flat(original);

    BMessage copy(original);
    BMessage assigned('othr');
    // Assignment must replace the old contents. If it merged them, this field would show up in the
    // flattened bytes.
    assigned.AddInt32("gone", 1);
    assigned = original;
    EXPECT_EQ(flat(copy), before);
    EXPECT_EQ(flat(assigned), before);

    // Changes the original in three ways and one copy in another. The untouched copy must keep its
    // bytes, and the original must keep the "string" field that only the copy dropped.
    ASSERT_EQ(original.RemoveData("ref", 0), B_OK);
    ASSERT_EQ(original.AddPoint("winloc", BPoint(1, 1)), B_OK);
    original.what = 'chgd';
    ASSERT_EQ(copy.RemoveName("string"), B_OK);

    EXPECT_EQ(flat(assigned), before);
    entry_ref ref;
    ASSERT_EQ(assigned.FindRef("ref", &ref), B_OK);
    EXPECT_TRUE(same_ref(ref, make_ref(0)));
    const char* text = nullptr;
    EXPECT_EQ(original.FindString("string", &text), B_OK);

    // Assigning through the reference is still self-assignment, so code that clears the target
    // before copying would lose everything here.
    const BMessage& self = assigned;
    assigned = self;
    EXPECT_EQ(flat(assigned), before);
}

TEST(MessageFlatten, RoundTripsThroughMemoryStreamsAndFiles)
{
    test::TempDir dir;
    const BMessage original = rich_message();
    const std::string bytes = flat(original);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), original.FlattenedSize());

    // Two messages in a row: each Unflatten takes exactly its own bytes from the stream.
    BMessage second('scnd');
    second.AddString("after", "the first");
    BMallocIO memory;
    ssize_t size = -1;
    ASSERT_EQ(original.Flatten(&memory, &size), B_OK);
    EXPECT_EQ(size, original.FlattenedSize());
    ASSERT_EQ(second.Flatten(&memory, &size), B_OK);
    EXPECT_EQ(memory.BufferLength(), bytes.size() + static_cast<size_t>(size));
    EXPECT_EQ(std::string(static_cast<const char*>(memory.Buffer()), bytes.size()), bytes);

    // Writing left the position at the end of the buffer, so it has to go back to the start before
    // the two messages are read in turn.
    ASSERT_EQ(memory.Seek(0, SEEK_SET), 0);
    BMessage first, next;
    ASSERT_EQ(first.Unflatten(&memory), B_OK);
    ASSERT_EQ(next.Unflatten(&memory), B_OK);
    EXPECT_EQ(flat(first), bytes);
    EXPECT_EQ(flat(next), flat(second));
    EXPECT_EQ(first.what, static_cast<uint32>('rich'));

    // Starts with another what-code and a field of its own, both of which Unflatten has to
    // replace.
    BMessage fromBuffer(1234);
    fromBuffer.AddInt32("replaced", 1);
    ASSERT_EQ(fromBuffer.Unflatten(bytes.data(), bytes.size()), B_OK);
    EXPECT_EQ(flat(fromBuffer), bytes);

    // The inner scope closes the written file before it is read back. The file must hold the same
    // bytes as the memory form, with nothing added around them.
    const std::string path = dir / "winloc";
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        ASSERT_EQ(file.InitCheck(), B_OK);
        ASSERT_EQ(original.Flatten(&file, &size), B_OK);
        EXPECT_EQ(size, original.FlattenedSize());
    }
    EXPECT_EQ(test::read_file(path), bytes);
    BFile file(path.c_str(), B_READ_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK);
    BMessage fromFile;
    ASSERT_EQ(fromFile.Unflatten(&file), B_OK);
    EXPECT_EQ(flat(fromFile), bytes);
    BPoint where;
    ASSERT_EQ(fromFile.FindPoint("winloc", &where), B_OK);
    EXPECT_EQ(where, BPoint(-12, 345));

    // A stream that refuses writes gets a failure, never a success.
    BMemoryIO readOnly(bytes.data(), bytes.size());
    EXPECT_EQ(original.Flatten(&readOnly, &size), B_NOT_ALLOWED);
    EXPECT_EQ(size, 0);
    // One byte short is enough to be refused; a buffer that is too small gives B_BAD_VALUE and not
    // a partial result.
    std::string tooSmall(bytes.size() - 1, '\0');
    EXPECT_EQ(original.Flatten(tooSmall.data(), static_cast<ssize_t>(tooSmall.size())),
              B_BAD_VALUE);
}

// Every proper prefix of a flattened message fails to unflatten, and what remains is the
// what-code (once its bytes are in) and exactly the fields that lie wholly before the cut.
TEST(MessageUnflatten, TruncatedInputKeepsTheCompleteFieldsBeforeTheCut)
{
    const BMessage original = rich_message();
    const std::string bytes = flat(original);

    // Where each field ends, from messages holding the first k fields.
    std::vector<BMessage> prefixes(1, BMessage(original.what));
    {
        BMessage building(original.what);
        int k = 0;
        for (const TypedCase& c : typed_cases()) {
            for (int i = 0; i < 3; ++i)
                c.add(building, c.label, k++);
            prefixes.push_back(building);
        }
        building.AddPoint("winloc", BPoint(-12, 345));
        prefixes.push_back(building);
    }
    ASSERT_EQ(flat(prefixes.back()), bytes);

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // Finds the largest prefix that fits in the cut. A cut exactly at the end of the third
        // field keeps three fields, and one byte less keeps two. The field count has a fixed
        // width, so a prefix's size is also the place where its last field ends in the full
        // message.
        size_t complete = 0;
        while (complete + 1 < prefixes.size() &&
               static_cast<size_t>(prefixes[complete + 1].FlattenedSize()) <= cut)
            ++complete;
        BMessage expected = prefixes[complete];
        // The what-code fills bytes 4 to 7. A cut at 5 leaves it incomplete and it reads as 0,
        // while a cut at 10 keeps 'rich' with no fields.
        if (cut < 8)
            expected.what = 0;

        // Starts with old contents, so the failed read must also clear what was there before. The
        // stream version starts empty and has to end up with the same result.
        BMessage fromBuffer('old ');
        fromBuffer.AddInt32("stale", 1);
        EXPECT_EQ(fromBuffer.Unflatten(bytes.data(), cut), B_BAD_DATA) << cut;
        EXPECT_EQ(flat(fromBuffer), flat(expected)) << cut;

        BMemoryIO stream(bytes.data(), cut);
        BMessage fromStream;
        EXPECT_EQ(fromStream.Unflatten(&stream), B_BAD_DATA) << cut;
        EXPECT_EQ(flat(fromStream), flat(expected)) << cut;
    }
}

// Writes the number in the byte order of the machine, as it lies in memory.
std::string u32(uint32 v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// The header is 12 bytes: magic, what-code and field count. The count is only a claim about what
// follows, which lets a case promise more fields than it supplies.
std::string header(uint32 fields) { return "FMS1" + u32('what') + u32(fields); }
// Lays out one field by hand: type, name length, name, item count, then each item after its own
// length. Nothing is checked, so malformed fields can be built on purpose. The "good" field with
// one int32 takes 24 bytes, six parts of 4 bytes each.
std::string field(type_code type, const std::string& name, const std::vector<std::string>& items)
{
    std::string out = u32(type) + u32(static_cast<uint32>(name.size())) + name +
                      u32(static_cast<uint32>(items.size()));
    for (const std::string& item : items)
        out += u32(static_cast<uint32>(item.size())) + item;
    return out;
}

TEST(MessageUnflatten, DamagedAndHostileInputFailsCleanly)
{
    const std::string point(8, '\1');
    const std::string good = field(B_INT32_TYPE, "good", {u32(42)});
    struct Case {
        const char* label;
        std::string bytes;
        status_t expected;
        int fieldsKept; // the "good" field first in the input survives
    };
    // Most cases put a sound field before the damaged one, which shows that reading keeps what
    // came before the damage. A field is kept whole or not at all: with a good first point and a
    // short second one, "winloc" is dropped entirely. A flattened ref starts with 16 bytes, then
    // the name length and the path length, then the text; a name length of 0xFFFFFFFF stands for
    // no name. Bytes after the last counted field are not an error.
    const Case cases[] = {
        {"empty input", "", B_BAD_DATA, 0},
        {"wrong magic", "XMS1" + u32(0) + u32(0), B_BAD_DATA, 0},
        {"magic only", "FMS1", B_BAD_DATA, 0},
        {"huge field count", header(0xFFFFFFFF), B_BAD_DATA, 0},
        {"huge item count", header(2) + good + u32(B_RAW_TYPE) + u32(1) + "x" + u32(0xFFFFFFFF),
         B_BAD_DATA, 1},
        {"huge item length",
         header(2) + good + u32(B_RAW_TYPE) + u32(1) + "x" + u32(1) + u32(0xFFFFFFFF) + "abc",
         B_BAD_DATA, 1},
        {"huge name length", header(2) + good + u32(B_RAW_TYPE) + u32(0xFFFFFFFF) + "abc",
         B_BAD_DATA, 1},
        {"name of 256 bytes", header(2) + good + field(B_RAW_TYPE, std::string(256, 'n'), {"x"}),
         B_BAD_DATA, 1},
        {"name holding a NUL", header(2) + good + field(B_RAW_TYPE, std::string("a\0b", 3), {"x"}),
         B_BAD_DATA, 1},
        {"field without items", header(2) + good + field(B_RAW_TYPE, "none", {}), B_BAD_DATA, 1},
        {"point of 7 bytes", header(2) + good + field(B_POINT_TYPE, "winloc", {point.substr(1)}),
         B_BAD_DATA, 1},
        {"point of 9 bytes", header(2) + good + field(B_POINT_TYPE, "winloc", {point + "x"}),
         B_BAD_DATA, 1},
        {"second item damaged",
         header(2) + good + field(B_POINT_TYPE, "winloc", {point, point.substr(2)}), B_BAD_DATA, 1},
        {"string without NUL", header(2) + good + field(B_STRING_TYPE, "s", {"abc"}), B_BAD_DATA,
         1},
        {"ref with a short path",
         header(2) + good +
             field(B_REF_TYPE, "r", {std::string(16, '\0') + u32(0) + u32(9) + "abc"}),
         B_BAD_DATA, 1},
        {"duplicate field", header(2) + good + good, B_BAD_DATA, 1},
        {"any type", header(2) + good + field(B_ANY_TYPE, "a", {"x"}), B_BAD_DATA, 1},
        {"fewer fields than counted", header(3) + good, B_BAD_DATA, 1},
        {"trailing bytes after the message", header(1) + good + "junk", B_OK, 1},
        {"ref with no name",
         header(2) + good +
             field(B_REF_TYPE, "r", {std::string(16, '\0') + u32(0xFFFFFFFF) + u32(1) + "/"}),
         B_OK, 2},
    };
    for (const Case& c : cases) {
        BMessage fromBuffer;
        EXPECT_EQ(fromBuffer.Unflatten(c.bytes.data(), c.bytes.size()), c.expected) << c.label;
        EXPECT_EQ(fromBuffer.CountNames(B_ANY_TYPE), c.fieldsKept) << c.label;
        int32 value = 0;
        EXPECT_EQ(fromBuffer.FindInt32("good", &value),
                  c.fieldsKept > 0 ? status_t(B_OK) : status_t(B_NAME_NOT_FOUND))
            << c.label;

        // The same bytes are read again through a stream, where the length is not given up front.
        // Both ways must agree on the status and on the fields they keep.
        BMemoryIO stream(c.bytes.data(), c.bytes.size());
        BMessage fromStream;
        EXPECT_EQ(fromStream.Unflatten(&stream), c.expected) << c.label;
        EXPECT_EQ(flat(fromStream), flat(fromBuffer)) << c.label;
    }
}

TEST(MessageUnflatten, RandomBytesNeverCrashAndWhateverComesOutRoundTrips)
{
    // The fixed seed gives the same inputs on every run, so the round number in a failure message
    // is enough to find the input again.
    std::mt19937 random(20240611);
    const std::string valid = flat(rich_message());
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        if (round % 2 == 0) {
            bytes.resize(random() % 300);
            for (char& b : bytes)
                b = static_cast<char>(random());
            // Purely random bytes would almost never get past the magic, so every second random
            // round is given a correct one. An input shorter than 4 bytes grows to 4 here.
            if (round % 4 == 0)
                bytes.replace(0, std::min<size_t>(4, bytes.size()), "FMS1");
        } else {
            // A valid message with a few bytes changed.
            bytes = valid;
            // Changes one to four bytes. A new byte may equal the old one or land in an item's
            // value, so B_OK is a possible outcome as well as B_BAD_DATA.
            for (int flips = 1 + random() % 4; flips > 0; --flips)
                bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        BMessage message;
        status_t status = message.Unflatten(bytes.data(), bytes.size());
        EXPECT_TRUE(status == B_OK || status == B_BAD_DATA) << round;
        BPoint where;
        // The result does not matter; the lookup only has to cope with whatever the damaged input
        // left behind.
        message.FindPoint("winloc", &where);
        const std::string again = flat(message);
        BMessage reread;
        // Whatever a failed read keeps must itself be a proper message: it flattens, reads back
        // without error and gives the same bytes again.
        ASSERT_EQ(reread.Unflatten(again.data(), again.size()), B_OK) << round;
        EXPECT_EQ(flat(reread), again) << round;
    }
}

// Each message goes through its flattened form before the lookup, so the results hold for a stored
// message as well. Names are matched with case, and a field with the right name but another type
// gives B_BAD_TYPE, not a missing name.
TEST(MessageUnflatten, WindowPositionLookupMeetsOnlyAPointNamedWinloc)
{
    struct Case {
        const char* label;
        std::function<void(BMessage&)> fill;
        status_t expected;
    };
    const Case cases[] = {
        {"point named winloc", [](BMessage& m) { m.AddPoint("winloc", BPoint(-3, 4)); }, B_OK},
        {"no fields", [](BMessage&) {}, B_NAME_NOT_FOUND},
        {"point under another name", [](BMessage& m) { m.AddPoint("where", BPoint(1, 2)); },
         B_NAME_NOT_FOUND},
        {"name differing in case", [](BMessage& m) { m.AddPoint("WinLoc", BPoint(1, 2)); },
         B_NAME_NOT_FOUND},
        {"winloc of another type", [](BMessage& m) { m.AddRect("winloc", BRect(1, 2, 3, 4)); },
         B_BAD_TYPE},
    };
    for (const Case& c : cases) {
        BMessage stored(0);
        c.fill(stored);
        const std::string bytes = flat(stored);
        BMessage read;
        ASSERT_EQ(read.Unflatten(bytes.data(), bytes.size()), B_OK) << c.label;
        // This position appears in none of the cases, so the last check shows that a failed lookup
        // leaves the caller's point alone and a default set beforehand survives.
        BPoint where(100, 100);
        EXPECT_EQ(read.FindPoint("winloc", &where), c.expected) << c.label;
        EXPECT_EQ(where, c.expected == B_OK ? BPoint(-3, 4) : BPoint(100, 100)) << c.label;
    }
}

TEST(MessagePrintToStream, ShowsEveryFieldAndValue)
{
    BMessage message = rich_message();
    // A ref without a name has only its folder path to show, and printing it must cope with the
    // null name.
    entry_ref unnamed;
    kit::EntryAccess::dir_path(unnamed) = "/nowhere";
    ASSERT_EQ(message.AddRef("unnamed", &unnamed), B_OK);
    testing::internal::CaptureStdout();
    message.PrintToStream();
    const std::string out = testing::internal::GetCapturedStdout();
    // The expected texts come from the numbering in rich_message(): "text 10" is the middle
    // string, -112 the middle int32, and "/tmp/dir 2" the folder of the third ref.
    for (const char* expected : {"'rich'", "winloc", "BPoint(x:-12, y:345)", "\"text 10\"",
                                 "file 1", "/tmp/dir 2", "-112", "/nowhere", "count = 3"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << " in:\n" << out;
}

// What a message shares with its sender stays in this process: a copy shares it too, the
// flattened form has none of it, and emptying the message lets it go.
TEST(Message, ASharedObjectGoesWithCopiesButNotIntoTheFlattenedForm)
{
    auto object = std::make_shared<const std::string>(1 << 20, 'x');
    BMessage message('text');
    message.AddInt64("view", 7);
    std::string before = flat(message);
    // Attached after the first flattening, so equal bytes before and after show that the object
    // adds nothing to the flattened form.
    kit::MessageAccess::share(message, object);
    EXPECT_EQ(flat(message), before);
    BMessage copy(message);
    EXPECT_EQ(kit::MessageAccess::shared(copy), object);
    // The three owners are the local pointer, the message and its copy. Emptying the copy brings
    // the count to 2, and unflattening into the message brings it to 1, which shows that no hidden
    // owner remains.
    EXPECT_EQ(object.use_count(), 3);
    copy.MakeEmpty();
    EXPECT_EQ(kit::MessageAccess::shared(copy), nullptr);
    EXPECT_EQ(object.use_count(), 2);
    // Reading a flattened message replaces all of it.
    ASSERT_EQ(message.Unflatten(before.data(), before.size()), B_OK);
    EXPECT_EQ(kit::MessageAccess::shared(message), nullptr);
    EXPECT_EQ(object.use_count(), 1);
}

} // namespace
