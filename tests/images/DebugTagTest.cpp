// kit-debug-tag, which gives an image the DT_DEBUG entry that a debugger finds the libraries of
// a running program through: added once in a spare entry, never over the end of the list.
#include <gtest/gtest.h>

#include <TestSupport.h>

#include "Run.h"

namespace {

bool has_debug_entry(const std::string& file)
{
    test::RunResult dynamic = test::run_program({"/usr/bin/readelf", "-d", file});
    return dynamic.out.find("(DEBUG)") != std::string::npos;
}

TEST(DebugTagTest, ImagesOfTheBuildCarryItOtherSharedObjectsDoNot)
{
    EXPECT_TRUE(has_debug_entry(FIXTURE_IMAGE));
    EXPECT_FALSE(has_debug_entry(PLAIN_LIBRARY)) << "the linker writes it for programs only";
}

TEST(DebugTagTest, AddsTheEntryOnceAndRefusesWhereThereIsNoRoom)
{
    struct Case {
        const char* what;
        std::string source; // copied to the file that the tool is given
        int status;
        std::string err; // after "kit-debug-tag: FILE: "
    };
    test::TempDir dir;
    test::write_file(dir / "text", "not an image");
    const Case cases[] = {
        {"a shared object with spare entries", PLAIN_LIBRARY, 0, ""},
        {"an image that has it already", FIXTURE_IMAGE, 0, ""},
        {"no spare entry", NO_SPARE_LIBRARY, 1,
         "its dynamic section has no spare entry (linked with --spare-dynamic-tags=0?)\n"},
        {"no ELF file", dir / "text", 1, "not an ELF file of this machine\n"},
    };
    for (const Case& c : cases) {
        std::string file = dir / "file";
        test::write_file(file, test::read_file(c.source));
        test::RunResult first = test::run_program({KIT_DEBUG_TAG_TOOL, file});
        EXPECT_EQ(first.status, c.status) << c.what;
        EXPECT_EQ(first.err, c.err.empty() ? "" : "kit-debug-tag: " + file + ": " + c.err)
            << c.what;
        if (c.status != 0) {
            EXPECT_EQ(test::read_file(file), test::read_file(c.source)) << c.what << ": unchanged";
            continue;
        }
        EXPECT_TRUE(has_debug_entry(file)) << c.what;
        std::string tagged = test::read_file(file);
        EXPECT_EQ(test::run_program({KIT_DEBUG_TAG_TOOL, file}).status, 0) << c.what;
        EXPECT_EQ(test::read_file(file), tagged) << c.what << ": a second run changes nothing";
        test::RunResult dynamic = test::run_program({"/usr/bin/readelf", "-d", file});
        EXPECT_EQ(dynamic.err, "") << c.what << ": the list is still well formed";
    }
}

} // namespace
