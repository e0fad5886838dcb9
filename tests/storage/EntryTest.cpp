/*
 * Tests entry_ref, BEntry and the maker that turns many paths into references, against one small
 * tree of files and links. The fixture builds that tree anew for each test, so a test may remove
 * parts of it. The thread through the tests is resolution: the folder part of a path is always
 * resolved and must exist, while the leaf is kept as named, even if missing or a link, unless
 * traversal is asked for. The rest covers what entries answer when unset, failed or given null.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include "EntryAccess.h"
#include "RefMaker.h"
#include "StorageTestSupport.h"
#include "TestSupport.h"

namespace {

using storage_test::make_dir;
using storage_test::make_link;
using storage_test::ScopedCwd;

// Empty when the path cannot be resolved. Expected paths are built from this result because
// entries report their folder with links resolved.
std::string real(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : "";
}

class EntryTest : public ::testing::Test {
protected:
    // Runs once the members are initialised, so fRoot is ready. Link targets are relative and
    // count from the folder that holds the link. "chain" takes two steps to the file, and the two
    // loop links name each other; the first can be made before its target exists, as a symbolic
    // link does not check it.
    void SetUp() override
    {
        make_dir(fRoot + "/dir");
        test::write_file(fRoot + "/dir/file", "contents");
        make_link("dir", fRoot + "/dirlink");
        make_link("dir/file", fRoot + "/filelink");
        make_link("filelink", fRoot + "/chain");
        make_link("nowhere", fRoot + "/dangling");
        make_link("loop2", fRoot + "/loop1");
        make_link("loop1", fRoot + "/loop2");
    }

    test::TempDir fTemp;
    // Depends on fTemp, so it must stay below it: members are initialised in the order of
    // declaration.
    std::string fRoot = real(fTemp.path());
};

TEST_F(EntryTest, ReferenceForPath)
{
    // The table's paths are relative and are looked up from the working directory.
    ScopedCwd cwd(fRoot);
    struct Case {
        const char* path;
        status_t status;
        const char* dirPath; // below fRoot unless it starts with '/'
        const char* name;
    };
    // A missing leaf is accepted but a missing parent is not. A final dot names the folder in its
    // own parent, and the root, which has no parent to be named in, becomes "." inside "/".
    const Case table[] = {
        {"dir/file", B_OK, "dir", "file"},
        {"dir/", B_OK, "", "dir"},
        {"dir/missing", B_OK, "dir", "missing"},
        // The parent is resolved, the leaf never is.
        {"dirlink/file", B_OK, "dir", "file"},
        {"filelink", B_OK, "", "filelink"},
        {"dir/.", B_OK, "", "dir"},
        {"dir/..", B_OK, "", nullptr},
        {"/", B_OK, "/", "."},
        {"missing/file", B_ENTRY_NOT_FOUND, nullptr, nullptr},
        {"dangling/file", B_ENTRY_NOT_FOUND, nullptr, nullptr},
        {"dir/file/x", B_NOT_A_DIRECTORY, nullptr, nullptr},
        {"", B_BAD_VALUE, nullptr, nullptr},
    };
    for (const Case& row : table) {
        SCOPED_TRACE(row.path);
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(row.path, &ref), row.status);
        if (row.status != B_OK) {
            EXPECT_EQ(ref.name, nullptr);
            continue;
        }
        // A leading slash is taken as it is, any other text is put below fRoot, and an empty one
        // means fRoot itself: "dir" becomes fRoot + "/dir".
        std::string dirPath = row.dirPath[0] == '/' ? row.dirPath
                              : *row.dirPath        ? fRoot + "/" + row.dirPath
                                                    : fRoot;
        if (row.name == nullptr) {
            // "dir/.." is fRoot itself, named by its parent and its own name.
            EXPECT_EQ(kit::EntryAccess::dir_path(ref) + "/" + ref.name, fRoot);
            continue;
        }
        EXPECT_EQ(kit::EntryAccess::dir_path(ref), dirPath);
        EXPECT_STREQ(ref.name, row.name);
        struct stat st {};
        ASSERT_EQ(stat(dirPath.c_str(), &st), 0);
        // Device and inode are those of the resolved parent, not of the entry, which is why a
        // missing leaf can have a reference.
        EXPECT_EQ(ref.device, st.st_dev);
        EXPECT_EQ(ref.directory, st.st_ino);
    }
    EXPECT_EQ(get_ref_for_path(nullptr, nullptr), B_BAD_VALUE);
}

// One maker for a whole selection answers for each path what a lookup of that path alone
// answers, also where a path only looks like a neighbour of the one before it. One reference
// is set again and again, as the host does.
TEST_F(EntryTest, OneMakerForManyPathsAnswersAsEachAlone)
{
    ScopedCwd cwd(fRoot);
    // One character too many: buffers of B_FILE_NAME_LENGTH hold the ending null as well.
    const std::string longName(B_FILE_NAME_LENGTH, 'n');
    // The order matters. "dir/file" keeps coming back between the odd paths, so that a parent
    // remembered from one path is there to be wrongly reused for the next, and so that a good path
    // follows a failed one.
    const std::string paths[] = {
        "dir/file",
        "dir/missing",
        "dir/a much longer name than the others",
        "dir/f",
        "dir/.",
        "dir/file",
        "dir/..",
        "dir/file",
        "dir/",
        "dir/file",
        "dir//file",
        "dir//x",
        "dirlink/file",
        "dirlink/other",
        "dir/file/x",
        "dir/file",
        "dir/" + longName,
        "dir/file",
        "filelink",
        "dangling",
        "chain",
        "missing/file",
        "missing/x",
        "dir/file",
        fRoot + "/dir/file",
        fRoot + "/dir/x",
        fRoot + "/dirlink/x",
        "/",
        "/tmp",
        "./dir",
        "./filelink",
        "dir/file\nnewline",
        "",
    };
    // Both live across the whole loop on purpose, carrying their state from path to path, while
    // "alone" is new each time.
    kit::ref_maker maker;
    entry_ref reused;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        entry_ref alone;
        status_t status = get_ref_for_path(path.c_str(), &alone);
        ASSERT_EQ(maker.make(path.c_str(), &reused), status);
        if (status != B_OK)
            continue;
        EXPECT_STREQ(reused.name, alone.name);
        EXPECT_EQ(kit::EntryAccess::dir_path(reused), kit::EntryAccess::dir_path(alone));
        EXPECT_EQ(reused.device, alone.device);
        EXPECT_EQ(reused.directory, alone.directory);
    }
}

TEST_F(EntryTest, ReferenceCopiesAndCompares)
{
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((fRoot + "/dir/file").c_str(), &ref), B_OK);
    entry_ref copy(ref);
    EXPECT_TRUE(copy == ref);
    EXPECT_NE(copy.name, ref.name); // each owns its name
    // Renaming the copy must leave the original's name untouched.
    ASSERT_EQ(copy.set_name("other"), B_OK);
    EXPECT_TRUE(copy != ref);
    copy = ref;
    EXPECT_TRUE(copy == ref);
    // Assigning a reference to itself must not release the name before it is copied.
    copy = copy;
    EXPECT_STREQ(copy.name, "file");
    // Unset references have a null name, so comparing has to cope with null on both sides, and
    // below on one side only.
    EXPECT_TRUE(entry_ref() == entry_ref());
    EXPECT_FALSE(entry_ref() == ref);
}

TEST_F(EntryTest, LinkStaysALinkUnlessTraversed)
{
    struct Case {
        const char* leaf;
        bool traverse;
        const char* path; // below fRoot
        bool isFile, isDirectory, isLink;
    };
    const Case table[] = {
        {"filelink", false, "filelink", false, false, true},
        {"filelink", true, "dir/file", true, false, false},
        {"chain", true, "dir/file", true, false, false},
        {"dirlink", false, "dirlink", false, false, true},
        {"dirlink", true, "dir", false, true, false},
        {"dir/file", false, "dir/file", true, false, false},
        {"dir", false, "dir", false, true, false},
        // A dangling link traversed names the missing target, which need not exist.
        {"dangling", true, "nowhere", false, false, false},
        {"dangling", false, "dangling", false, false, true},
    };
    for (const Case& row : table) {
        SCOPED_TRACE(std::string(row.leaf) + (row.traverse ? " traversed" : ""));
        BEntry entry((fRoot + "/" + row.leaf).c_str(), row.traverse);
        ASSERT_EQ(entry.InitCheck(), B_OK);
        BPath path;
        ASSERT_EQ(entry.GetPath(&path), B_OK);
        EXPECT_EQ(std::string(path.Path()), fRoot + "/" + row.path);
        EXPECT_EQ(entry.IsFile(), row.isFile);
        EXPECT_EQ(entry.IsDirectory(), row.isDirectory);
        EXPECT_EQ(entry.IsSymLink(), row.isLink);

        // The reference of the entry leads back to the same entry.
        entry_ref ref;
        ASSERT_EQ(entry.GetRef(&ref), B_OK);
        // Set without traversing, so the reference of a link has to lead back to the link and not
        // to its target.
        BEntry again(&ref);
        EXPECT_EQ(kit::EntryAccess::path(again), kit::EntryAccess::path(entry));
    }
    // Only traversal follows the loop and runs into the limit; left alone, the same entry is an
    // ordinary link.
    EXPECT_EQ(BEntry((fRoot + "/loop1").c_str(), true).InitCheck(), B_LINK_LIMIT);
    EXPECT_EQ(BEntry((fRoot + "/loop1").c_str(), false).InitCheck(), B_OK);
}

TEST_F(EntryTest, SetToRelativeToDirectory)
{
    BDirectory dir((fRoot + "/dir").c_str());
    BEntry entry(&dir, "file");
    EXPECT_EQ(kit::EntryAccess::path(entry), fRoot + "/dir/file");
    // An absolute path overrides the folder given with it.
    EXPECT_EQ(entry.SetTo(&dir, (fRoot + "/filelink").c_str()), B_OK);
    EXPECT_EQ(kit::EntryAccess::path(entry), fRoot + "/filelink");
    // Goes up from "dir" to the root, then through the link back down to the file, so the name
    // read below is the target's and not "filelink".
    EXPECT_EQ(entry.SetTo(&dir, "../filelink", true), B_OK);
    EXPECT_EQ(kit::EntryAccess::path(entry), fRoot + "/dir/file");

    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(entry.GetName(name), B_OK);
    EXPECT_STREQ(name, "file");

    BDirectory unsetDir;
    EXPECT_EQ(entry.SetTo(&unsetDir, "file"), B_BAD_VALUE);
    // A failed SetTo does not keep the former entry: the path is gone.
    EXPECT_EQ(kit::EntryAccess::path(entry), "");
}

TEST_F(EntryTest, ExistsAndRemove)
{
    BEntry missing((fRoot + "/dir/missing").c_str());
    // An entry may name something that does not exist as long as its parent does; the line with
    // "missing/x" shows the other case.
    EXPECT_EQ(missing.InitCheck(), B_OK);
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(missing.Remove(), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(BEntry((fRoot + "/missing/x").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);

    // Removing a link removes the link, never its target.
    BEntry link((fRoot + "/filelink").c_str());
    EXPECT_EQ(link.Remove(), B_OK);
    EXPECT_FALSE(test::exists(fRoot + "/filelink"));
    EXPECT_TRUE(test::exists(fRoot + "/dir/file"));

    BEntry dir((fRoot + "/dir").c_str());
    EXPECT_EQ(dir.Remove(), B_DIRECTORY_NOT_EMPTY);
    EXPECT_EQ(BEntry((fRoot + "/dir/file").c_str()).Remove(), B_OK);
    // The same object that was refused a moment ago succeeds once the folder is empty, so a failed
    // Remove leaves the entry usable.
    EXPECT_EQ(dir.Remove(), B_OK);
    EXPECT_FALSE(test::exists(fRoot + "/dir"));
}

TEST_F(EntryTest, UnsetOrFailedEntryAnswersNoInit)
{
    BEntry unset;
    BEntry failed((fRoot + "/missing/x").c_str());
    ASSERT_EQ(failed.InitCheck(), B_ENTRY_NOT_FOUND);
    // The failed entry keeps its reason in InitCheck, but every other call answers just as for one
    // never set.
    for (BEntry* entry : {&unset, &failed}) {
        struct stat st {};
        entry_ref ref;
        BPath path;
        char name[B_FILE_NAME_LENGTH];
        off_t size = 0;
        EXPECT_EQ(entry->GetStat(&st), B_NO_INIT);
        EXPECT_EQ(entry->GetRef(&ref), B_NO_INIT);
        EXPECT_EQ(entry->GetPath(&path), B_NO_INIT);
        EXPECT_EQ(entry->GetName(name), B_NO_INIT);
        EXPECT_EQ(entry->Remove(), B_NO_INIT);
        EXPECT_EQ(entry->GetSize(&size), B_NO_INIT);
        EXPECT_FALSE(entry->Exists());
        EXPECT_FALSE(entry->IsFile());
        EXPECT_FALSE(entry->IsDirectory());
        EXPECT_FALSE(entry->IsSymLink());
    }
    // On an entry that is set, a null result pointer is the caller's error, B_BAD_VALUE. These
    // calls come before the SetTo ones, since a failed SetTo can leave the entry empty.
    BEntry entry((fRoot + "/dir/file").c_str());
    EXPECT_EQ(entry.GetStat(nullptr), B_BAD_VALUE);
    EXPECT_EQ(entry.GetRef(nullptr), B_BAD_VALUE);
    EXPECT_EQ(entry.GetPath(nullptr), B_BAD_VALUE);
    EXPECT_EQ(entry.GetName(nullptr), B_BAD_VALUE);
    EXPECT_EQ(entry.GetSize(nullptr), B_BAD_VALUE);
    EXPECT_EQ(entry.GetModificationTime(nullptr), B_BAD_VALUE);
    EXPECT_EQ(entry.SetTo(static_cast<const char*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(entry.SetTo(static_cast<const entry_ref*>(nullptr)), B_BAD_VALUE);
    entry_ref unsetRef;
    EXPECT_EQ(entry.SetTo(&unsetRef), B_BAD_VALUE);
}

TEST_F(EntryTest, SizeAndModificationTime)
{
    BEntry entry((fRoot + "/dir/file").c_str());
    off_t size = 0;
    time_t mtime = 0;
    ASSERT_EQ(entry.GetSize(&size), B_OK);
    // The length of "contents", which the fixture wrote.
    EXPECT_EQ(size, 8);
    ASSERT_EQ(entry.GetModificationTime(&mtime), B_OK);
    struct stat st {};
    ASSERT_EQ(stat((fRoot + "/dir/file").c_str(), &st), 0);
    EXPECT_EQ(mtime, st.st_mtime);
}

} // namespace
