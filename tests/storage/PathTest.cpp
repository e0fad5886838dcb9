/*
 * Checks how BPath builds, normalises, splits and compares paths. Two tables feed it strings with
 * and without normalisation; the other tests use directories, entries and references as sources,
 * or the path's own text. Relative rows are resolved against a temporary root that is made the
 * working directory for the test. Throughout, a failed SetTo() has to leave the path unset, with a
 * null Path(), even if it held something before.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include "StorageTestSupport.h"
#include "TestSupport.h"

namespace {

using storage_test::make_dir;
using storage_test::make_link;
using storage_test::ScopedCwd;

// Resolves links and dots; a path that cannot be resolved gives an empty string.
std::string real(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : "";
}

struct JoinCase {
    // Path and leaf may be null, which is not the same as empty: an empty leaf is ignored, while
    // an empty or null path is refused.
    const char* path;
    const char* leaf;
    // Null means that the path must end up unset; expectedLeaf is then not compared.
    const char* expected; // below the working directory when it does not start with '/'
    status_t status;
    const char* expectedLeaf;
};

class PathTest : public ::testing::Test {
protected:
    test::TempDir fTemp;
    // The temporary directory may itself lie behind a link, while normalised paths and the working
    // directory come back resolved. Comparing with the resolved root avoids false differences. It
    // reads fTemp, so it must stay declared after it.
    std::string fRoot = real(fTemp.path());
};

TEST_F(PathTest, PlainJoining)
{
    ScopedCwd cwd(fRoot);
    const JoinCase table[] = {
        {"/a/b", nullptr, "/a/b", B_OK, "b"},
        {"/a/b/", nullptr, "/a/b", B_OK, "b"},
        {"/a/b/", "c", "/a/b/c", B_OK, "c"},
        {"/a/b", "c", "/a/b/c", B_OK, "c"},
        {"/a/b", "c/d/", "/a/b/c/d", B_OK, "d"},
        {"/a", "", "/a", B_OK, "a"},
        {"/", "c", "/c", B_OK, "c"},
        {"/", nullptr, "/", B_OK, ""},
        {"//", nullptr, "/", B_OK, ""},
        // Without normalisation the path is taken as written.
        {"/a/./b/../c", nullptr, "/a/./b/../c", B_OK, "c"},
        {"rel", "c", "rel/c", B_OK, "c"},
        {"rel/", nullptr, "rel", B_OK, "rel"},
        {"/a", "/abs", nullptr, B_BAD_VALUE, nullptr},
        {"", "c", nullptr, B_BAD_VALUE, nullptr},
        {nullptr, "c", nullptr, B_BAD_VALUE, nullptr},
    };
    for (const JoinCase& row : table) {
        SCOPED_TRACE(std::string(row.path ? row.path : "(null)") + " + " +
                     (row.leaf ? row.leaf : "(null)"));
        // Start from a set path: a failure must unset it.
        BPath path("/before");
        // The row "/a" + "/abs" is refused because a leaf must be relative, and the earlier
        // "/before" must not survive that.
        EXPECT_EQ(path.SetTo(row.path, row.leaf), row.status);
        EXPECT_EQ(path.InitCheck(), row.status);
        if (row.expected == nullptr) {
            EXPECT_EQ(path.Path(), nullptr);
            EXPECT_EQ(path.Leaf(), nullptr);
            continue;
        }
        // "rel/c" is expected as fRoot + "/rel/c", and "/c" stays as it is.
        std::string expected = row.expected[0] == '/' ? row.expected : fRoot + "/" + row.expected;
        ASSERT_NE(path.Path(), nullptr);
        EXPECT_EQ(std::string(path.Path()), expected);
        EXPECT_STREQ(path.Leaf(), row.expectedLeaf);
    }
}

TEST_F(PathTest, Normalising)
{
    make_dir(fRoot + "/real");
    test::write_file(fRoot + "/real/file", "x");
    make_link("real", fRoot + "/link");
    // A link to nothing still has a name in an existing directory, so its path normalises to the
    // link itself.
    make_link("nowhere", fRoot + "/dangling");
    ScopedCwd cwd(fRoot);

    // The last component may be missing, but what lies before it must exist: "real/missing" is
    // fine, "missing/x" is not found, and "real/file/x" fails because a file stands where a
    // directory is needed.
    const JoinCase table[] = {
        {"real/./file", nullptr, "real/file", B_OK, "file"},
        {"real//file", nullptr, "real/file", B_OK, "file"},
        {"real/../real/file", nullptr, "real/file", B_OK, "file"},
        {"link/file", nullptr, "real/file", B_OK, "file"},
        {"link", nullptr, "real", B_OK, "real"},
        {"link", "file", "real/file", B_OK, "file"},
        {"real", "missing", "real/missing", B_OK, "missing"},
        {"dangling", nullptr, "dangling", B_OK, "dangling"},
        {"missing/x", nullptr, nullptr, B_ENTRY_NOT_FOUND, nullptr},
        {"real/file/x", nullptr, nullptr, B_NOT_A_DIRECTORY, nullptr},
    };
    for (const JoinCase& row : table) {
        SCOPED_TRACE(std::string(row.path) + " + " + (row.leaf ? row.leaf : "(null)"));
        // The last argument asks for normalisation, which also applies to a path and leaf after
        // joining: "link" + "file" gives "real/file".
        BPath path(row.path, row.leaf, true);
        EXPECT_EQ(path.InitCheck(), row.status);
        if (row.expected == nullptr) {
            EXPECT_EQ(path.Path(), nullptr);
            continue;
        }
        ASSERT_NE(path.Path(), nullptr);
        EXPECT_EQ(std::string(path.Path()), fRoot + "/" + row.expected);
        EXPECT_STREQ(path.Leaf(), row.expectedLeaf);
    }
}

TEST_F(PathTest, JoiningOntoItsOwnPath)
{
    BPath path(fRoot.c_str());
    // The argument points into the path's own storage, so the new text must be complete before the
    // old one is released.
    ASSERT_EQ(path.SetTo(path.Path(), "settings"), B_OK);
    EXPECT_EQ(std::string(path.Path()), fRoot + "/settings");
    ASSERT_EQ(path.Append("more/"), B_OK);
    EXPECT_EQ(std::string(path.Path()), fRoot + "/settings/more");
}

TEST_F(PathTest, FromDirectoryEntryAndReference)
{
    make_dir(fRoot + "/d");
    BDirectory dir((fRoot + "/d").c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    // Neither "name" nor "x" below exists; joining does not require it.
    BPath path(&dir, "name");
    EXPECT_EQ(path, (fRoot + "/d/name").c_str());

    BEntry entry((fRoot + "/d/x").c_str());
    EXPECT_EQ(path.SetTo(&entry), B_OK);
    EXPECT_EQ(path, (fRoot + "/d/x").c_str());

    entry_ref ref;
    ASSERT_EQ(get_ref_for_path("/", &ref), B_OK);
    EXPECT_EQ(path.SetTo(&ref), B_OK);
    EXPECT_STREQ(path.Path(), "/");
    EXPECT_STREQ(path.Leaf(), "");

    // Unset sources fail and leave the path unset.
    BDirectory unsetDir;
    BDirectory failedDir((fRoot + "/missing").c_str());
    BEntry unsetEntry;
    entry_ref unsetRef;
    // The path still holds "/" here, so the null check that follows proves it was cleared.
    EXPECT_EQ(path.SetTo(&unsetDir, "x"), B_BAD_VALUE);
    EXPECT_EQ(path.Path(), nullptr);
    EXPECT_EQ(BPath(&failedDir, "x").InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath(static_cast<const BDirectory*>(nullptr), "x").InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath(&unsetEntry).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath(static_cast<const BEntry*>(nullptr)).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath(&unsetRef).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath(static_cast<const entry_ref*>(nullptr)).InitCheck(), B_BAD_VALUE);
    // Relies on the path having been unset above: there is nothing to append to.
    EXPECT_EQ(path.Append("x"), B_BAD_VALUE);
}

TEST_F(PathTest, ParentAndComparison)
{
    BPath parent;
    EXPECT_EQ(BPath("/a/b").GetParent(&parent), B_OK);
    EXPECT_EQ(parent, "/a");
    EXPECT_EQ(BPath("/a").GetParent(&parent), B_OK);
    // The parent of a top-level name is "/" and not an empty string.
    EXPECT_EQ(parent, "/");
    // The root has no parent, and the "/" left in the result by the call before is cleared.
    EXPECT_EQ(BPath("/").GetParent(&parent), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(parent.Path(), nullptr);
    EXPECT_EQ(BPath().GetParent(&parent), B_NO_INIT);
    EXPECT_EQ(BPath("/a").GetParent(nullptr), B_BAD_VALUE);

    EXPECT_TRUE(BPath("/a/b") == BPath("/a/", "b"));
    EXPECT_FALSE(BPath("/a/b") == BPath("/a/c"));
    // Two unset paths are equal, and a null string counts as unset as well.
    EXPECT_TRUE(BPath() == BPath());
    EXPECT_TRUE(BPath() == static_cast<const char*>(nullptr));
    EXPECT_FALSE(BPath("/a") == BPath());
}

} // namespace
