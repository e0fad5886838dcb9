// Resources: the description language, the embedded form, reading them back from built images,
// the stamped attributes, and the two deliverables' resource files.
#include <Resources.h>

#include <Node.h>

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <Message.h>
#include <ResourceScript.h>
#include <Stamp.h>
#include <TestSupport.h>

#include "Run.h"

namespace {

using Bytes = std::vector<uint8>;

// Paths given by the build as macros. The expectations in fixture_resources() describe exactly the
// resources embedded in this one image, so the two must change together.
const std::string kFixture = FIXTURE_IMAGE;
const std::string kTool = KIT_RESOURCES_TOOL;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What the resource item "message" must give; empty when flattening fails.
Bytes empty_message()
{
    // A message without fields, flattened by the same BMessage class that the tests link, so the
    // expectation follows that class's flat form instead of a byte list written out here.
    BMessage message;
    std::string flat(size_t(message.FlattenedSize()), '\0');
    // Flatten gets a buffer of exactly FlattenedSize() bytes, so a disagreement between the two
    // calls could also end in the empty result.
    if (message.Flatten(flat.data(), ssize_t(flat.size())) != B_OK)
        return {};
    return bytes_of(flat);
}

// The description language.

struct ItemCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and hold
    // letters, digits and underscores only.
    const char* label;
    std::string body;
    Bytes expected;
};

class ResourceItemTest : public ::testing::TestWithParam<ItemCase> {};

// Wraps the body in a script of one resource and compares the bytes it compiles to. The newline
// before the closing brace keeps a # comment at the end of a body from swallowing the brace.
TEST_P(ResourceItemTest, GivesTheBytes)
{
    const ItemCase& c = GetParam();
    std::vector<kit::Resource> resources;
    std::string error;
    ASSERT_TRUE(kit::parse_resource_script("resource 'TEST' 1 \"n\" {\n" + c.body + "\n}\n",
                                           "test.rsrc", &resources, &error))
        << error;
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].data, c.expected);
}

// Numbers come out little-endian: uint32 0x01020304 gives 4, 3, 2, 1. cstring adds one NUL, while
// text fills up to its stated size, so text 4 "ab" gives two zeros. The icon is 3 wide and 2 high:
// row "aba" gives 1, 255, 1 and row "cab" gives 0, 1, 255. Its key for c stands between the rows,
// which is allowed as long as it precedes the first use.
INSTANTIATE_TEST_SUITE_P(
    Items, ResourceItemTest,
    ::testing::Values(
        ItemCase{"nothing", "", {}}, ItemCase{"cstring", "cstring \"ab\"", {'a', 'b', 0}},
        ItemCase{"cstring_joined", "cstring \"a\"\n  \"b\" # comment\n", {'a', 'b', 0}},
        ItemCase{"escapes",
                 R"(bytes "\n\t\\\"\'\0\x7f\xFF")",
                 {'\n', '\t', '\\', '"', '\'', 0, 0x7f, 0xff}},
        ItemCase{"uint8", "uint8 0 255 0x10", {0, 255, 0x10}},
        ItemCase{"int32", "int32 -1 2147483647", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
        ItemCase{"uint32", "uint32 0x01020304 4294967295", {4, 3, 2, 1, 0xff, 0xff, 0xff, 0xff}},
        ItemCase{"zeros", "zeros 3", {0, 0, 0}},
        ItemCase{"text", "text 4 \"ab\"", {'a', 'b', 0, 0}},
        ItemCase{"text_empty", "text 2 \"\"", {0, 0}},
        ItemCase{"icon",
                 "icon 3 2 {\n key \"a\" 1 key \"b\" 255\n \"aba\"\n key \"c\" 0\n \"cab\" }",
                 {1, 255, 1, 0, 1, 255}},
        ItemCase{
            "sequence", "uint8 9\ncstring \"x\"\nzeros 1\nuint32 1", {9, 'x', 0, 0, 1, 0, 0, 0}},
        ItemCase{"message", "message", empty_message()}),
    [](const auto& tested) { return std::string(tested.param.label); });

// Checks headers alone: adjacent strings join into one name, a type may be a quoted code or a
// number, and two resources may share a type when their ids differ, as -5 and 6 do here.
TEST(ResourceScriptTest, HeadersGiveTypeIdAndNameInOrder)
{
    const std::string script = "# two resources\n"
                               "resource 'ABCD' -5 \"first \" \"name\" { }\n"
                               "resource 0x10 2147483647 \"\" {}\n"
                               "resource 'ABCD' 6 \"BEOS:APP_SIG\" { uint8 1 }\n";
    std::vector<kit::Resource> resources;
    std::string error;
    ASSERT_TRUE(kit::parse_resource_script(script, "x", &resources, &error)) << error;
    ASSERT_EQ(resources.size(), 3u);
    // The first character is the highest byte: 'A' is 0x41, so 'ABCD' reads as 0x41424344.
    EXPECT_EQ(resources[0].type, 0x41424344u);
    EXPECT_EQ(resources[0].id, -5);
    EXPECT_EQ(resources[0].name, "first name");
    EXPECT_EQ(resources[1].type, 0x10u);
    // The largest id that is accepted; one more is the id_range fault in the error cases below.
    EXPECT_EQ(resources[1].id, INT32_MAX);
    EXPECT_EQ(resources[1].name, "");
    EXPECT_EQ(resources[2].name, "BEOS:APP_SIG");
    EXPECT_EQ(resources[2].data, Bytes{1});
}

struct ErrorCase {
    const char* label;
    std::string script;
    // Counted from 1, the line that the message must name.
    int line;
    const char* says;
};

class ResourceScriptErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// The message must start with file, line and colon exactly, while the wording after that only has
// to contain the given words, so it can be extended without touching the cases.
TEST_P(ResourceScriptErrorTest, NamesTheLineAndTheFault)
{
    const ErrorCase& c = GetParam();
    std::vector<kit::Resource> resources;
    std::string error;
    EXPECT_FALSE(kit::parse_resource_script(c.script, "test.rsrc", &resources, &error));
    std::string prefix = "test.rsrc:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
}

// One character more than the limit of 255 that the error must mention.
const std::string kLongName(256, 'n');

INSTANTIATE_TEST_SUITE_P(
    Faults, ResourceScriptErrorTest,
    ::testing::Values(
        ErrorCase{"no_resource", "cstring \"a\"", 1, "expected 'resource'"},
        ErrorCase{"short_code", "resource 'AB' 1 \"n\" {}", 1, "four characters"},
        ErrorCase{"no_id", "resource 'ABCD' \"n\" {}", 1, "expected an id"},
        ErrorCase{"id_range", "resource 'ABCD' 2147483648 \"n\" {}", 1, "out of range"},
        ErrorCase{"no_name", "resource 'ABCD' 1 {}", 1, "expected a string"},
        ErrorCase{"long_name", "resource 'ABCD' 1 \"" + kLongName + "\" {}", 1, "255"},
        ErrorCase{"name_nul", "resource 'ABCD' 1 \"a\\0\" {}", 1, "no NUL"},
        ErrorCase{"no_open", "resource 'ABCD' 1 \"n\"\ncstring \"a\"", 2, "'{'"},
        ErrorCase{"no_close", "resource 'ABCD' 1 \"n\" {\n\n", 3, "missing '}'"},
        ErrorCase{"unknown_item", "resource 'ABCD' 1 \"n\" {\n  float 1 }", 2,
                  "unknown item 'float'"},
        ErrorCase{"stray", "resource 'ABCD' 1 \"n\" { @ }", 1, "unexpected character '@'"},
        ErrorCase{"unterminated", "resource 'ABCD' 1 \"n\" {\n cstring \"ab\n\" }", 2,
                  "unterminated string"},
        ErrorCase{"escape", "resource 'ABCD' 1 \"n\" { bytes \"\\q\" }", 1, "unknown escape"},
        ErrorCase{"hex_escape", "resource 'ABCD' 1 \"n\" { bytes \"\\x4\" }", 1, "\\x"},
        ErrorCase{"cstring_nul", "resource 'ABCD' 1 \"n\" {\n cstring \"a\\0b\" }", 2, "no NUL"},
        ErrorCase{"text_too_long", "resource 'ABCD' 1 \"n\" {\n\n text 3 \"abc\" }", 3,
                  "does not fit"},
        ErrorCase{"uint8_range", "resource 'ABCD' 1 \"n\" { uint8 256 }", 1, "out of range"},
        ErrorCase{"uint32_negative", "resource 'ABCD' 1 \"n\" { uint32 -1 }", 1, "out of range"},
        ErrorCase{"number_garbage", "resource 'ABCD' 1 \"n\" { uint8 12ab }", 1,
                  "malformed number"},
        ErrorCase{"number_missing", "resource 'ABCD' 1 \"n\" { uint8 }", 1, "expected a number"},
        ErrorCase{"duplicate", "resource 'ABCD' 1 \"a\" {}\nresource 'ABCD' 1 \"b\" {}", 2,
                  "already defined on line 1"},
        ErrorCase{"icon_row_width",
                  "resource 'ABCD' 1 \"n\" { icon 2 2 { key \"a\" 1\n \"aa\"\n \"aaa\" } }", 3,
                  "row of 3 pixels, expected 2"},
        ErrorCase{"icon_row_count",
                  "resource 'ABCD' 1 \"n\" { icon 2 2 { key \"a\" 1\n \"aa\"\n } }", 3,
                  "1 rows, expected 2"},
        ErrorCase{"icon_unknown_pixel",
                  "resource 'ABCD' 1 \"n\" { icon 1 2 { key \"a\" 1\n \"a\"\n \"b\" } }", 3,
                  "no key for 'b'"},
        ErrorCase{"icon_key_twice",
                  "resource 'ABCD' 1 \"n\" { icon 1 1 {\n key \"a\" 1\n key \"a\" 2 \"a\" } }", 3,
                  "given twice"},
        ErrorCase{"icon_key_length", "resource 'ABCD' 1 \"n\" { icon 1 1 { key \"ab\" 1 \"a\" } }",
                  1, "one character"},
        ErrorCase{"icon_index", "resource 'ABCD' 1 \"n\" { icon 1 1 { key \"a\" 256 \"a\" } }", 1,
                  "out of range"},
        ErrorCase{"icon_size", "resource 'ABCD' 1 \"n\" { icon 0 1 { } }", 1, "out of range"}),
    [](const auto& tested) { return std::string(tested.param.label); });

// The faulty script begins with the correct one, so it also shows that a good first resource does
// not lead to partial output.
TEST(ResourceCompilerTest, WritesTheFormOnlyForACorrectDescription)
{
    test::TempDir dir;
    const std::string good = "resource 'TEST' 1 \"n\" { cstring \"ok\" }\n";
    test::write_file(dir / "good.rsrc", good);
    test::write_file(dir / "bad.rsrc", good + "resource 'TEST' 2 \"n\" { uint8 300 }\n");

    test::RunResult made =
        test::run_program({KIT_RC_TOOL, "-o", dir / "good.bin", dir / "good.rsrc"});
    EXPECT_EQ(made.status, 0) << made.err;
    std::vector<kit::Resource> resources;
    std::string error;
    ASSERT_TRUE(kit::parse_resource_script(good, "good.rsrc", &resources, &error));
    // The expectation is made with the library's own parser and flattener, so this compares the
    // tool with the library; the layout of the bytes is checked in ResourceBlobTest.
    Bytes expected = kit::flatten_resources(resources);
    EXPECT_EQ(bytes_of(test::read_file(dir / "good.bin")), expected);

    test::RunResult refused =
        test::run_program({KIT_RC_TOOL, "-o", dir / "bad.bin", dir / "bad.rsrc"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(dir / "bad.rsrc:2: "), std::string::npos) << refused.err;
    // Neither the output nor a file with .part added to its name may remain after a refusal.
    EXPECT_FALSE(test::exists(dir / "bad.bin"));
    EXPECT_FALSE(test::exists(dir / "bad.bin.part"));
    // Without -o the call itself is wrong, which gives status 2, as opposed to 1 for a faulty
    // description.
    EXPECT_EQ(test::run_program({KIT_RC_TOOL, dir / "good.rsrc"}).status, 2);
}

// The embedded form.

std::vector<kit::Resource> sample_resources()
{
    // More than 65535 bytes, so a size or offset cut to 16 bits would show. The factor 7 is odd,
    // so the bytes run through all 256 values before they repeat, and shifted data would not
    // compare equal.
    Bytes large(70000);
    for (size_t i = 0; i < large.size(); i++)
        large[i] = uint8(i * 7);
    // Chosen for the edges: an empty name with empty data, the highest type and lowest id, and a
    // data size of 3 that is no multiple of four. The length 11 takes in the NUL after the ten
    // characters of the signature. DamagedFieldsAreRefused relies on the first entry's name and
    // data sizes.
    return {
        {'MIMS', 1, "BEOS:APP_SIG", bytes_of(std::string("app/x-test", 11))},
        {'RAWT', -9, "", {}},
        {0xffffffff, INT32_MIN, "large", large},
        {'ICON', 101, "odd", {1, 2, 3}},
    };
}

void expect_same(const std::vector<kit::Resource>& got, const std::vector<kit::Resource>& want)
{
    // ASSERT_EQ leaves only this helper, not the calling test. It has to come first because the
    // loop indexes got by the size of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].data, want[i].data);
    }
}

// Pins the byte layout at a few fixed offsets and then the round trip. The offsets matter because
// a flattener and a reader that were wrong in the same way would still agree with each other.
TEST(ResourceBlobTest, RoundTripsWithLittleEndianHeader)
{
    std::vector<kit::Resource> resources = sample_resources();
    Bytes blob = kit::flatten_resources(resources);
    ASSERT_GE(blob.size(), 16u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "KRSC");
    // The count of resources, at offset 8: four samples, lowest byte first.
    EXPECT_EQ(Bytes(blob.begin() + 8, blob.begin() + 12), (Bytes{4, 0, 0, 0}));
    // The first entry's type code as a little-endian integer.
    EXPECT_EQ(Bytes(blob.begin() + 16, blob.begin() + 20), (Bytes{'S', 'M', 'I', 'M'}));

    std::vector<kit::Resource> back;
    ASSERT_EQ(kit::unflatten_resources(blob.data(), blob.size(), &back), B_OK);
    expect_same(back, resources);
    // No resources means a header alone, 16 bytes. back still holds the four samples here, so this
    // also shows that reading replaces the old contents. The temporary vector lives until the call
    // has returned.
    ASSERT_EQ(kit::unflatten_resources(kit::flatten_resources({}).data(), 16, &back), B_OK);
    EXPECT_TRUE(back.empty());
}

TEST(ResourceBlobTest, EveryTruncationIsRefused)
{
    Bytes blob = kit::flatten_resources(sample_resources());
    std::vector<kit::Resource> back;
    // Tries each length up to 512, which covers the header and the start of what follows, then
    // goes on in steps of 997 (512, 1509, 2506) to keep the run short over more than 70000 bytes.
    // The full length is left out, being the valid one.
    for (size_t length = 0; length < blob.size(); length += (length < 512 ? 1 : 997)) {
        // A copy of exactly that length, so that reading past it is caught by the sanitizers.
        Bytes part(blob.begin(), blob.begin() + long(length));
        EXPECT_EQ(kit::unflatten_resources(part.data(), part.size(), &back), B_BAD_DATA) << length;
    }
}

// Overwrites one 32-bit field at a time in an otherwise good blob, so each refusal can be put down
// to that field.
TEST(ResourceBlobTest, DamagedFieldsAreRefused)
{
    const Bytes good = kit::flatten_resources(sample_resources());
    struct Damage {
        const char* label;
        // Offset from the start of the blob.
        size_t at;
        uint32 value;
    };
    // The first entry follows the 16-byte header directly.
    const size_t entry = 16;
    // The two sizes near 2^32 are there for sums that wrap: an offset of 100 plus 0xfffffff0 gives
    // 84 in 32 bits, which would pass a careless bounds check. A name size of 13 is one more than
    // the 12 characters of the first name. The data offset leaves 2 bytes before the end, where
    // the first entry needs 11.
    const Damage damages[] = {
        {"magic", 0, 0x4b525358},
        {"version", 4, 2},
        {"count", 8, 0x10000000},
        {"total beyond size", 12, uint32(good.size() + 1)},
        {"total below header", 12, 8},
        {"name offset", entry + 8, uint32(good.size())},
        {"name size", entry + 12, 0xfffffff0},
        {"name without its NUL", entry + 12, 13},
        {"data offset", entry + 16, uint32(good.size() - 2)},
        {"data size", entry + 20, 0xffffffff},
    };
    for (const Damage& damage : damages) {
        Bytes bad = good;
        // Stores the value lowest byte first, as the blob does.
        for (int i = 0; i < 4; i++)
            bad[damage.at + i] = uint8(damage.value >> (8 * i));
        std::vector<kit::Resource> back;
        EXPECT_EQ(kit::unflatten_resources(bad.data(), bad.size(), &back), B_BAD_DATA)
            << damage.label;
    }
}

// Resources of a built image.

struct Expected {
    const char* list; // the line kit-resources prints
    type_code type;
    int32 id;
    Bytes data;
};

// In the order of the image, which callers rely on: the first entry serves as the signature and
// the last as the icon.
const std::vector<Expected>& fixture_resources()
{
    // A line holds type, id, name and size. A type that is no readable code is printed in
    // hexadecimal, and an empty name leaves two spaces in a row, as in the fourth entry. The
    // lengths 40 and 35 count the closing NUL of the strings.
    static const std::vector<Expected> expected = {
        {"MIMS 1 BEOS:APP_SIG 40", 'MIMS', 1,
         bytes_of(std::string("application/x-vnd.Ovelsted-ImageFixture", 40))},
        {"MIMS 2 BEOS:TYPE 35", 'MIMS', 2,
         bytes_of(std::string("application/x-vnd.Be-elfexecutable", 35))},
        {"RAWT -3 mixed bytes 21", 'RAWT', -3, {'a',  0,    'b',  0xff, '\n', 1, 0xfe,
                                                0xfe, 0xff, 0xff, 0xff, 4,    3, 2,
                                                1,    0,    0,    'x',  'y',  0, 0}},
        {"0x00000001 7  0", 1, 7, {}},
        {"MICN 101 BEOS:M:STD_ICON 8", 'MICN', 101, {0, 255, 255, 0, 255, 0, 0, 255}},
    };
    return expected;
}

std::string type_argument(type_code type)
{
    // Needs 11 bytes: the prefix, eight digits and the NUL. The numeric form also works for types
    // such as 1 that have no four characters to write.
    char text[16];
    snprintf(text, sizeof(text), "0x%08x", type);
    return text;
}

// Reads the fixture both through the library and through the tool. Names are compared only by way
// of the listing.
TEST(EmbeddedResourcesTest, ReadBackByteForByte)
{
    std::vector<kit::Resource> resources;
    ASSERT_EQ(kit::read_image_resources(kFixture.c_str(), &resources), B_OK);
    const std::vector<Expected>& expected = fixture_resources();
    ASSERT_EQ(resources.size(), expected.size());
    std::string listing;
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(expected[i].list);
        EXPECT_EQ(resources[i].type, expected[i].type);
        EXPECT_EQ(resources[i].id, expected[i].id);
        EXPECT_EQ(resources[i].data, expected[i].data);
        // Collects the lines in order so that the tool's whole output can be compared at once,
        // which also catches extra lines.
        listing += std::string(expected[i].list) + "\n";

        // Given a type and an id, the tool writes the bare data. NULs survive because the output
        // is captured by length, and the empty resource must give no output with status 0.
        test::RunResult raw = test::run_program(
            {kTool, kFixture, type_argument(expected[i].type), std::to_string(expected[i].id)});
        EXPECT_EQ(raw.status, 0) << raw.err;
        EXPECT_EQ(bytes_of(raw.out), expected[i].data);
    }

    test::RunResult list = test::run_program({kTool, kFixture});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, listing);
}

TEST(EmbeddedResourcesTest, ToolTakesTypeCodesInEveryForm)
{
    const Bytes icon = fixture_resources().back().data;
    // Four spellings of one type: M, I, C, N are 0x4d, 0x49, 0x43, 0x4e, and the hexadecimal
    // digits may be in either case.
    for (const char* type : {"MICN", "'MICN'", "0x4d49434e", "0x4D49434E"}) {
        test::RunResult raw = test::run_program({kTool, kFixture, type, "101"});
        EXPECT_EQ(raw.status, 0) << type << ": " << raw.err;
        EXPECT_EQ(bytes_of(raw.out), icon) << type;
    }
    struct Call {
        std::vector<std::string> args;
        int status;
    };
    // Status 1 is for a well-formed request that finds nothing, here id 102. Status 2 is for a
    // wrong call: a code of three characters, an id with a letter after it, or a file left out.
    const Call calls[] = {
        {{kTool, kFixture, "MICN", "102"}, 1},
        {{kTool, kFixture, "MIC", "101"}, 2},
        {{kTool, kFixture, "MICN", "1x"}, 2},
        {{kTool}, 2},
        {{kTool, "--stamp"}, 2},
    };
    for (const Call& call : calls) {
        test::RunResult run = test::run_program(call.args);
        EXPECT_EQ(run.status, call.status) << call.args.size();
        // Standard output must stay empty on failure, since a caller may be redirecting it as
        // resource data.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

TEST(EmbeddedResourcesTest, FilesWithoutResourcesAreRefused)
{
    test::TempDir dir;
    test::write_file(dir / "text", "not an image\n");
    // A copy of the fixture whose embedded count no longer fits the section.
    std::string damaged = test::read_file(kFixture);
    // Takes the first place where these four characters occur in the file as the start of the
    // embedded header.
    size_t magic = damaged.find("KRSC");
    ASSERT_NE(magic, std::string::npos);
    // Offset 11 is the highest byte of the little-endian count at offset 8, so the count goes from
    // 5 to 0x7f000005.
    damaged[magic + 11] = '\x7f';
    test::write_file(dir / "damaged", damaged);

    struct Case {
        std::string path;
        status_t expected;
    };
    // Each reason has its own status: no file, no image, an image without resources, and an image
    // whose resources are damaged. A directory counts as no image.
    const Case cases[] = {
        {dir / "missing", B_ENTRY_NOT_FOUND}, {dir / "text", B_NOT_AN_EXECUTABLE},
        {dir.path(), B_NOT_AN_EXECUTABLE},    {PLAIN_LIBRARY, B_NAME_NOT_FOUND},
        {dir / "damaged", B_BAD_DATA},
    };
    for (const Case& c : cases) {
        std::vector<kit::Resource> resources;
        EXPECT_EQ(kit::read_image_resources(c.path.c_str(), &resources), c.expected) << c.path;
        test::RunResult list = test::run_program({kTool, c.path});
        EXPECT_EQ(list.status, 1) << c.path;
        EXPECT_NE(list.err.find(c.path), std::string::npos) << list.err;
        // Stamping reads the resources first, so it has to fail with the same status as reading.
        EXPECT_EQ(kit::stamp_image_attributes(c.path.c_str()), c.expected) << c.path;
    }
}

// The stamped attributes.

// The raw extended attribute: a big-endian type code, then the value.
std::string raw_attribute(const std::string& path, const std::string& name)
{
    // A missing attribute and one longer than 1024 bytes both read as "(none)", because getxattr
    // fails on a buffer that is too small.
    std::string value(1024, '\0');
    ssize_t size = getxattr(path.c_str(), ("user." + name).c_str(), value.data(), value.size());
    return size < 0 ? std::string("(none)") : value.substr(0, size_t(size));
}

TEST(StampTest, BuildStampsSignatureAndTypeWithTheirNul)
{
    // 44 is the 4 bytes of the type code plus the 40 of the value with its NUL; for the type below
    // it is 4 + 35 = 39.
    EXPECT_EQ(raw_attribute(kFixture, "BEOS:APP_SIG"),
              std::string("MIMSapplication/x-vnd.Ovelsted-ImageFixture", 44));
    EXPECT_EQ(raw_attribute(kFixture, "BEOS:TYPE"),
              std::string("MIMSapplication/x-vnd.Be-elfexecutable", 39));
    // Only those two become attributes.
    EXPECT_EQ(raw_attribute(kFixture, "BEOS:M:STD_ICON"), "(none)");
}

TEST(StampTest, PlainCopyLosesAttributesButKeepsResourcesAndCanBeStamped)
{
    test::TempDir dir;
    std::string copy = dir / "copy";
    // The copy takes over the contents but not the extended attributes, which the next check
    // confirms before the rest depends on it.
    std::filesystem::copy_file(kFixture, copy);
    EXPECT_EQ(raw_attribute(copy, "BEOS:APP_SIG"), "(none)");

    std::vector<kit::Resource> resources;
    ASSERT_EQ(kit::read_image_resources(copy.c_str(), &resources), B_OK);
    const kit::Resource* signature = kit::find_resource(resources, "BEOS:APP_SIG");
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->data, fixture_resources()[0].data);

    test::RunResult stamp = test::run_program({kTool, "--stamp", copy});
    EXPECT_EQ(stamp.status, 0) << stamp.err;
    // The fixture was stamped during the build, so its attributes are the reference for what the
    // tool has to write on the copy.
    EXPECT_EQ(raw_attribute(copy, "BEOS:APP_SIG"), raw_attribute(kFixture, "BEOS:APP_SIG"));
    EXPECT_EQ(raw_attribute(copy, "BEOS:TYPE"), raw_attribute(kFixture, "BEOS:TYPE"));
}

// A file without the attributes answers them from its embedded resources; an attribute that
// the file does carry always wins, and nothing else is derived.
TEST(StampTest, AFileWithoutTheAttributesAnswersThemFromItsResources)
{
    test::TempDir dir;
    std::string copy = dir / "copy";
    std::filesystem::copy_file(kFixture, copy);
    test::write_file(dir / "text", "no image");
    struct Case {
        std::string path;
        const char* name;
        std::string value; // type code and bytes; empty: B_ENTRY_NOT_FOUND
    };
    // The fixture has no APP_FLAGS resource at all, whereas its icon is embedded and still must
    // not be answered. The last two cases have no resources to answer from.
    const Case cases[] = {
        {copy, "BEOS:APP_SIG", raw_attribute(kFixture, "BEOS:APP_SIG")},
        {copy, "BEOS:TYPE", raw_attribute(kFixture, "BEOS:TYPE")},
        {copy, "BEOS:APP_FLAGS", ""},
        {copy, "BEOS:M:STD_ICON", ""},
        {dir / "text", "BEOS:APP_SIG", ""},
        {dir.path(), "BEOS:APP_SIG", ""},
    };
    for (const Case& c : cases) {
        BNode node(c.path.c_str());
        attr_info info;
        status_t status = node.GetAttrInfo(c.name, &info);
        char buffer[512];
        // Asks in each case, so that GetAttrInfo and ReadAttr are shown to agree on whether the
        // attribute exists.
        ssize_t read = node.ReadAttr(c.name, 'MIMS', 0, buffer, sizeof(buffer));
        if (c.value.empty()) {
            EXPECT_EQ(status, B_ENTRY_NOT_FOUND) << c.path << " " << c.name;
            EXPECT_EQ(read, B_ENTRY_NOT_FOUND) << c.path << " " << c.name;
            continue;
        }
        ASSERT_EQ(status, B_OK) << c.name;
        EXPECT_EQ(info.type, type_code('MIMS'));
        // The expected value starts with the 4 bytes of the type code, which the node reports
        // separately: 44 - 4 = 40 for the signature.
        EXPECT_EQ(info.size, off_t(c.value.size() - 4));
        ASSERT_EQ(read, ssize_t(c.value.size() - 4));
        EXPECT_EQ(std::string(buffer, size_t(read)), c.value.substr(4)) << c.name;
    }
    EXPECT_EQ(raw_attribute(copy, "BEOS:APP_SIG"), "(none)") << "reading writes nothing";

    const std::string other = "application/x-vnd.Someone-Else";
    BNode node(copy.c_str());
    // The size includes the NUL. From here on the copy carries a signature that differs from its
    // embedded one, so the read below shows which of the two is taken.
    ASSERT_EQ(node.WriteAttr("BEOS:APP_SIG", 'MIMS', 0, other.c_str(), other.size() + 1),
              ssize_t(other.size() + 1));
    // Zeroed so that making a string of it ends properly even when the read has failed.
    char buffer[512] = {};
    EXPECT_EQ(node.ReadAttr("BEOS:APP_SIG", 'MIMS', 0, buffer, sizeof(buffer)),
              ssize_t(other.size() + 1));
    EXPECT_EQ(std::string(buffer), other);
}

// The deliverables' resource files.

struct Deliverable {
    const char* name;
    // The path of a file in the flattened form, not the bytes themselves.
    const char* blob;
    const char* signature;
    const char* shortText;
    const char* longText;
};

// Loads the flattened file before each test and gives checked access to its resources. When
// loading fails, the fatal failure in SetUp keeps the test body from running.
class DeliverableResourcesTest : public ::testing::TestWithParam<Deliverable> {
protected:
    void SetUp() override
    {
        std::string blob = test::read_file(GetParam().blob);
        ASSERT_EQ(kit::unflatten_resources(blob.data(), blob.size(), &fResources), B_OK);
    }

    // Finds a resource by type and id and checks its name and size on the way. The result refers
    // into fResources, so it is valid only while that vector is unchanged.
    const kit::Resource& Get(type_code type, int32 id, const char* name, size_t size)
    {
        const kit::Resource* resource = kit::find_resource(fResources, type, id);
        // Static, so that the reference outlives the call. With it a caller can go on to use .data
        // after a failed lookup and merely gets further failed checks, not a crash.
        static const kit::Resource missing;
        EXPECT_NE(resource, nullptr) << name;
        if (resource == nullptr)
            return missing;
        EXPECT_EQ(resource->name, name);
        EXPECT_EQ(resource->data.size(), size) << name;
        return *resource;
    }

    std::vector<kit::Resource> fResources;
};

Bytes version_record(uint32 minor, const std::string& shortText, const std::string& longText)
{
    // One record of 340 bytes. The short text has the 64 bytes from 20 to 83 and the long text the
    // 256 from 84 on; the rest stays zero, which also ends the texts. Callers must pass texts
    // shorter than these fields, and a minor below 256, since only its low byte is stored.
    Bytes record(340, 0);
    record[8] = uint8(minor);
    memcpy(&record[20], shortText.data(), shortText.size());
    memcpy(&record[84], longText.data(), longText.size());
    return record;
}

TEST_P(DeliverableResourcesTest, HoldExactlyTheApplicationResources)
{
    const Deliverable& d = GetParam();
    // Seven is the number of Get calls below, counting two in the icon loop. Together they show
    // that nothing else is in the file.
    EXPECT_EQ(fResources.size(), 7u);
    std::string signature(d.signature);
    EXPECT_EQ(Get('MIMS', 1, "BEOS:APP_SIG", signature.size() + 1).data,
              bytes_of(std::string(signature.c_str(), signature.size() + 1)));
    EXPECT_EQ(Get('MIMS', 2, "BEOS:TYPE", 35).data,
              bytes_of(std::string("application/x-vnd.Be-elfexecutable", 35)));
    EXPECT_EQ(Get('APPF', 1, "BEOS:APP_FLAGS", 4).data, (Bytes{1, 0, 0, 0}));

    // The resource is two records in a row, the application's and then the system's, so 2 * 340 =
    // 680 bytes. The second one is expected to be all zeros.
    Bytes version = version_record(1, d.shortText, d.longText);
    Bytes system = version_record(0, "", "");
    version.insert(version.end(), system.begin(), system.end());
    EXPECT_EQ(Get('APPV', 1, "BEOS:APP_VERSION", 680).data, version);

    // Without this, a failed flattening would make the expectation empty, and an empty resource
    // would pass.
    ASSERT_FALSE(empty_message().empty());
    const Bytes& types = Get('MSGG', 1, "BEOS:FILE_TYPES", empty_message().size()).data;
    EXPECT_EQ(types, empty_message());
    // Starts with another code than a default message, then has to read back from the stored bytes
    // as a message without fields.
    BMessage unflattened('xxxx');
    EXPECT_EQ(unflattened.Unflatten(reinterpret_cast<const char*>(types.data()), types.size()),
              B_OK);
    EXPECT_TRUE(unflattened.IsEmpty());

    // One byte per pixel: 32 x 32 gives 1024 and 16 x 16 gives 256.
    for (auto [type, name, size] : {std::tuple('ICON', "BEOS:L:STD_ICON", 1024u),
                                    std::tuple('MICN', "BEOS:M:STD_ICON", 256u)}) {
        const Bytes& icon = Get(type, 101, name, size).data;
        // Index 255 is the transparent pixel. There must be some, but fewer than half, under 512
        // and 128, so a blank or a fully filled square does not pass.
        size_t transparent = size_t(std::count(icon.begin(), icon.end(), 255));
        EXPECT_GT(transparent, 0u) << name;
        EXPECT_LT(transparent, size / 2) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, DeliverableResourcesTest,
    ::testing::Values(
        Deliverable{"Kestrune", KESTRUNE_RESOURCES, "application/x-vnd.Ovelsted-Kestrune",
                    "Kestrune",
                    "Run your scripts and shell tools from this Tracker add-on. Put the line you "
                    "want Bash to run, with the documented file/folder variables, and Kestrune "
                    "pops up the available commands.\n"},
        Deliverable{"Solvane", SOLVANE_RESOURCES, "application/x-vnd.Ovelsted-Solvane", "Solvane",
                    "Tracker add-on. This is the single-command version of Kestrune. Dbl-click "
                    "the add-on, to edit it's command. When run from Tracker, it's command is "
                    "executed on the file(s)."}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Guards against one image being built with the other's icons. Both sizes are compared, as each is
// a separate resource under id 101.
TEST(DeliverableIconsTest, TheTwoImagesHaveDistinctIcons)
{
    std::vector<kit::Resource> kestrune, solvane;
    std::string a = test::read_file(KESTRUNE_RESOURCES), b = test::read_file(SOLVANE_RESOURCES);
    ASSERT_EQ(kit::unflatten_resources(a.data(), a.size(), &kestrune), B_OK);
    ASSERT_EQ(kit::unflatten_resources(b.data(), b.size(), &solvane), B_OK);
    for (type_code type : {type_code('ICON'), type_code('MICN')}) {
        const kit::Resource* first = kit::find_resource(kestrune, type, 101);
        const kit::Resource* second = kit::find_resource(solvane, type, 101);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first->data, second->data);
    }
}

} // namespace
