/*
 * Tests what BDirectory promises on real files and folders made in a fresh temporary folder. Each
 * test builds its own entries under the fixture's root, drives a directory handle over them, and
 * checks both the returned status and what the file system then holds. A handle carries two pieces
 * of state that matter here: the folder it is set to, and the place its listing has reached, which
 * GetNextEntry moves on and Rewind resets. Several tests therefore depend on the order of their
 * calls, above all those that change the folder in the middle of a walk or look at a file before
 * and after its BFile is closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>

#include "EntryAccess.h"
#include "StorageTestSupport.h"
#include "TestSupport.h"

namespace {

using storage_test::make_dir;
using storage_test::make_link;

// Resolves links, dots and doubled slashes through realpath, and gives an empty string when that
// fails. The kit reports real paths, so a temporary folder that is itself reached through a link
// would otherwise spoil each comparison with a path built from it.
std::string real(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : "";
}

class DirectoryTest : public ::testing::Test {
protected:
    test::TempDir fTemp;
    // Must stay declared after fTemp: members are initialised in the order of declaration, and
    // this one reads the folder's path.
    std::string fRoot = real(fTemp.path());
};

TEST_F(DirectoryTest, SetToAnswersWhatIsWrong)
{
    make_dir(fRoot + "/d");
    make_link("d", fRoot + "/dlink");
    test::write_file(fRoot + "/file", "");
    struct Case {
        std::string path;
        status_t status;
        std::string absolute;
    };
    // Rows that fail expect an empty path: a handle that could not be set names no folder. The
    // link row expects the target's path, since the folder is resolved when it is set.
    const Case table[] = {
        {fRoot + "/d", B_OK, fRoot + "/d"},
        {fRoot + "/d/", B_OK, fRoot + "/d"},
        {fRoot + "/dlink", B_OK, fRoot + "/d"},
        {fRoot + "/d/../d", B_OK, fRoot + "/d"},
        {fRoot + "/missing", B_ENTRY_NOT_FOUND, ""},
        {fRoot + "/missing/deeper", B_ENTRY_NOT_FOUND, ""},
        {fRoot + "/file", B_NOT_A_DIRECTORY, ""},
    };
    for (const Case& row : table) {
        SCOPED_TRACE(row.path);
        BDirectory dir(row.path.c_str());
        EXPECT_EQ(dir.InitCheck(), row.status);
        EXPECT_EQ(kit::EntryAccess::path(dir), row.absolute);
    }
    BDirectory dir;
    // The cast picks the overload, because SetTo also takes an entry_ref pointer and a bare
    // nullptr would fit both.
    EXPECT_EQ(dir.SetTo(static_cast<const char*>(nullptr)), B_BAD_VALUE);
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((fRoot + "/d").c_str(), &ref), B_OK);
    EXPECT_EQ(dir.SetTo(&ref), B_OK);
    EXPECT_EQ(kit::EntryAccess::path(dir), fRoot + "/d");
}

TEST_F(DirectoryTest, SetToWithoutPermission)
{
    std::string closed = fRoot + "/closed";
    make_dir(closed);
    // Others must be able to pass through the root, or a denial could come from the way to the
    // folder and not from the folder itself.
    ASSERT_EQ(chmod(fRoot.c_str(), 0755), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    // Mode 0 does not stop root, so the question is put through holds_unprivileged to mean the
    // same when the tests run as root.
    EXPECT_TRUE(test::holds_unprivileged(
        [&] { return BDirectory(closed.c_str()).InitCheck() == B_PERMISSION_DENIED; }));
    // Open again to whoever may look in, the same folder sets.
    ASSERT_EQ(chmod(closed.c_str(), 0755), 0);
    EXPECT_TRUE(
        test::holds_unprivileged([&] { return BDirectory(closed.c_str()).InitCheck() == B_OK; }));
}

// The five entries cover what a careless filter would drop: a name that begins with a dot like the
// two that are skipped, and a link whose target does not exist.
TEST_F(DirectoryTest, ListingSkipsOnlySelfAndParent)
{
    test::write_file(fRoot + "/file", "x");
    test::write_file(fRoot + "/.hidden", "x");
    make_dir(fRoot + "/sub");
    make_link("file", fRoot + "/link");
    make_link("nowhere", fRoot + "/dangling");

    BDirectory dir(fRoot.c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    std::set<std::string> names, files;
    BEntry entry;
    status_t status;
    while ((status = dir.GetNextEntry(&entry)) == B_OK) {
        BPath path(&entry);
        ASSERT_NE(path.Leaf(), nullptr);
        EXPECT_EQ(std::string(path.Path()), fRoot + "/" + path.Leaf());
        // The second part of the insert result is false for a name already in the set, which is
        // how a repeated entry shows.
        EXPECT_TRUE(names.insert(path.Leaf()).second) << "listed twice: " << path.Leaf();
        // The link to the file must not count here: the walk does not traverse, so it is listed as
        // a link.
        if (entry.IsFile())
            files.insert(path.Leaf());
    }
    // The loop stops on any status but B_OK; this tells the proper end of the listing from an
    // error halfway.
    EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
    EXPECT_EQ(names, (std::set<std::string>{"file", ".hidden", "sub", "link", "dangling"}));
    EXPECT_EQ(files, (std::set<std::string>{"file", ".hidden"}));
    EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
    // The count is right even with the walk at its end, and includes the dangling link.
    EXPECT_EQ(dir.CountEntries(), 5);
}

// Entries come in byte order of their names, whatever order they were made in or the file
// system keeps them in: capitals before small letters, a dot before both, UTF-8 after ASCII.
// A walk sees the folder as it was when it began; Rewind starts a new one.
TEST_F(DirectoryTest, EntriesComeInByteOrderOfTheirNames)
{
    const std::vector<std::string> made = {
        "b", "\xc3\xa9t\xc3\xa9", "a10", "B", ".x", "a2", "z", "a", "A b", "a1"};
    for (const std::string& name : made)
        test::write_file(fRoot + "/" + name, "");
    // Many more names than a small folder holds, so that ext4 and tmpfs give them in an order
    // of their own.
    for (int i = 0; i < 300; i++)
        test::write_file(fRoot + "/n" + std::to_string(i * 7919 % 300), "");
    // The numbered names are added here in counting order but were made scattered: 7919 shares no
    // factor with 300, so i * 7919 % 300 gives each of 0 to 299 once, starting 0, 119, 238, 57.
    std::vector<std::string> expected = made;
    for (int i = 0; i < 300; i++)
        expected.push_back("n" + std::to_string(i));
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                // Where char is signed, the byte 0xc3 is negative and would sort before ASCII; as
                // unsigned it is 195 and sorts after 'z', which is 122.
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    });
    // Checks the expectation itself before it is used, so that a mistake in the comparison above
    // cannot pass for the right order. A name that is the start of another comes first: "a", "a1",
    // "a10".
    ASSERT_EQ(std::vector<std::string>(expected.begin(), expected.begin() + 6),
              (std::vector<std::string>{".x", "A b", "B", "a", "a1", "a10"}));
    ASSERT_EQ(expected.back(), "\xc3\xa9t\xc3\xa9");

    BDirectory dir(fRoot.c_str());
    // Goes on from wherever the shared handle stands and never rewinds, so what it returns depends
    // on the calls made before it.
    auto walk = [&dir] {
        std::vector<std::string> names;
        BEntry entry;
        // The temporary BPath lives to the end of the push_back statement, long enough for its
        // leaf to be copied into a string.
        while (dir.GetNextEntry(&entry) == B_OK)
            names.push_back(BPath(&entry).Leaf());
        return names;
    };
    EXPECT_EQ(walk(), expected);

    BEntry entry;
    ASSERT_EQ(dir.Rewind(), B_OK);
    // This call begins the walk and takes ".x", the first name. The file made next, ".a", sorts
    // before it and is new to the folder, so it must not appear until the next Rewind.
    ASSERT_EQ(dir.GetNextEntry(&entry), B_OK);
    test::write_file(fRoot + "/.a", "");
    // Starts at the second name because ".x" has already been taken.
    EXPECT_EQ(walk(), std::vector<std::string>(expected.begin() + 1, expected.end()))
        << "a walk that has begun goes on as the folder was";
    ASSERT_EQ(dir.Rewind(), B_OK);
    expected.insert(expected.begin(), ".a");
    EXPECT_EQ(walk(), expected);
}

// A listed entry knows its kind from the listing, as a look at it would tell; set to another
// entry it looks again.
TEST_F(DirectoryTest, ListedEntriesTellTheirKind)
{
    test::write_file(fRoot + "/file", "x");
    make_dir(fRoot + "/sub");
    make_link("file", fRoot + "/link");
    make_link("nowhere", fRoot + "/dangling");
    ASSERT_EQ(mkfifo((fRoot + "/fifo").c_str(), 0600), 0);

    struct Kind {
        bool file, directory, link;
        bool operator==(const Kind&) const = default;
    };
    auto kind_of = [](const BEntry& e) { return Kind{e.IsFile(), e.IsDirectory(), e.IsSymLink()}; };
    const std::map<std::string, Kind> expected = {{"file", {true, false, false}},
                                                  {"sub", {false, true, false}},
                                                  {"link", {false, false, true}},
                                                  {"dangling", {false, false, true}},
                                                  {"fifo", {false, false, false}}};
    BDirectory dir(fRoot.c_str());
    BEntry entry;
    std::map<std::string, Kind> listed;
    while (dir.GetNextEntry(&entry) == B_OK) {
        BPath path(&entry);
        listed[path.Leaf()] = kind_of(entry);
        // The kind remembered from the listing must equal that of an entry newly set to the same
        // path.
        EXPECT_EQ(kind_of(entry), kind_of(BEntry(path.Path()))) << path.Leaf();
    }
    // Needed beside the loop below, where looking up an absent name inserts a Kind that is false
    // throughout. That equals the row for the FIFO, so a FIFO missing from the listing would pass
    // there.
    EXPECT_EQ(listed.size(), expected.size());
    for (const auto& [name, kind] : expected)
        EXPECT_EQ(listed[name], kind) << name;

    // Set again, by path or reference, the entry looks at the file system.
    ASSERT_EQ(dir.Rewind(), B_OK);
    // First in byte order is "dangling", a link. If its listed kind outlived the SetTo that
    // follows, the entry would not answer as a directory.
    ASSERT_EQ(dir.GetNextEntry(&entry), B_OK);
    ASSERT_EQ(entry.SetTo((fRoot + "/sub").c_str()), B_OK);
    EXPECT_TRUE(entry.IsDirectory());
    ASSERT_EQ(rmdir((fRoot + "/sub").c_str()), 0);
    test::write_file(fRoot + "/sub", "now a file");
    // The entry was not set again after the folder gave way to a file, so the answer has to come
    // from a new look.
    EXPECT_TRUE(entry.IsFile());

    // Traversing turns the link into the file it names.
    ASSERT_EQ(dir.Rewind(), B_OK);
    int linksAsFiles = 0;
    while (dir.GetNextEntry(&entry, true) == B_OK)
        linksAsFiles += entry.IsFile() && kit::EntryAccess::path(entry) == fRoot + "/file";
    // Two entries lead to this path: the file itself and the link to it. The dangling link
    // traverses to a missing name, and "sub", a regular file by now, has another path.
    EXPECT_EQ(linksAsFiles, 2);
}

// However the folder was named, its entries are listed under its real path.
TEST_F(DirectoryTest, EntriesAreListedUnderTheFoldersRealPath)
{
    ASSERT_EQ(mkdir((fRoot + "/real").c_str(), 0700), 0);
    test::write_file(fRoot + "/real/file", "");
    make_link("real", fRoot + "/linked");
    for (std::string given : {fRoot + "/linked", fRoot + "/real/../linked/", fRoot + "/./real"}) {
        BDirectory dir(given.c_str());
        BEntry entry;
        ASSERT_EQ(dir.GetNextEntry(&entry), B_OK) << given;
        EXPECT_EQ(kit::EntryAccess::path(entry), fRoot + "/real/file") << given;
        EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND) << given;
    }
}

TEST_F(DirectoryTest, CountingKeepsTheListingsPlace)
{
    for (const char* name : {"a", "b", "c"})
        test::write_file(fRoot + "/" + name, "");
    BDirectory dir(fRoot.c_str());
    BEntry entry;
    std::set<std::string> seen;
    ASSERT_EQ(dir.GetNextEntry(&entry), B_OK);
    seen.insert(kit::EntryAccess::path(entry));
    // Three, not the two still to come. Had counting moved the walk's place, the loop below would
    // meet a name twice or the final size would fall short.
    EXPECT_EQ(dir.CountEntries(), 3);
    while (dir.GetNextEntry(&entry) == B_OK)
        EXPECT_TRUE(seen.insert(kit::EntryAccess::path(entry)).second);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(DirectoryTest, CreateDirectory)
{
    BDirectory parent(fRoot.c_str());
    BDirectory made;
    ASSERT_EQ(parent.CreateDirectory("new", &made), B_OK);
    EXPECT_EQ(made.InitCheck(), B_OK);
    EXPECT_EQ(kit::EntryAccess::path(made), fRoot + "/new");
    EXPECT_EQ(made.CountEntries(), 0);

    // An absolute path is taken as it is; the handle may be the directory itself.
    BDirectory self(fRoot.c_str());
    // The object called is also the handle to be set, so the new folder must be made before the
    // old setting is given up.
    ASSERT_EQ(self.CreateDirectory((fRoot + "/new/inner").c_str(), &self), B_OK);
    EXPECT_EQ(kit::EntryAccess::path(self), fRoot + "/new/inner");
    EXPECT_EQ(parent.CreateDirectory("plain", nullptr), B_OK);

    // Over any kind of entry: B_FILE_EXISTS, and the handle stays as it was.
    test::write_file(fRoot + "/file", "");
    make_link("nowhere", fRoot + "/dangling");
    for (const char* name : {"new", "file", "dangling"}) {
        SCOPED_TRACE(name);
        // Two handles are tried: one that is set must keep its folder, and one never set must
        // still say B_NO_INIT and not take on the failure.
        BDirectory untouched((fRoot + "/plain").c_str());
        EXPECT_EQ(parent.CreateDirectory(name, &untouched), B_FILE_EXISTS);
        EXPECT_EQ(kit::EntryAccess::path(untouched), fRoot + "/plain");
        BDirectory unset;
        EXPECT_EQ(parent.CreateDirectory(name, &unset), B_FILE_EXISTS);
        EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    }
    // Missing parents are not made along the way.
    EXPECT_EQ(parent.CreateDirectory("missing/x", nullptr), B_ENTRY_NOT_FOUND);
}

TEST_F(DirectoryTest, CreateFile)
{
    BDirectory dir(fRoot.c_str());
    test::write_file(fRoot + "/old", "a longer former text");

    // An existing file is emptied whole: the new one takes its place when it is closed.
    BFile file;
    ASSERT_EQ(dir.CreateFile("old", &file), B_OK);
    EXPECT_TRUE(file.IsReadable());
    EXPECT_TRUE(file.IsWritable());
    ASSERT_EQ(file.Write("new", 3), 3);
    char buffer[8] = {};
    EXPECT_EQ(file.ReadAt(0, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "new");
    // The handle already reads back the new text, while the name still shows the old.
    EXPECT_EQ(test::read_file(fRoot + "/old"), "a longer former text");

    // Setting the same BFile to another file closes the first one, and that puts "new" in place of
    // the old text.
    ASSERT_EQ(dir.CreateFile("fresh", &file), B_OK);
    EXPECT_EQ(test::read_file(fRoot + "/old"), "new");
    EXPECT_FALSE(test::exists(fRoot + "/fresh"));
    file.Unset();
    EXPECT_EQ(test::read_file(fRoot + "/fresh"), "");
    // With the last argument true the file shows under its name at once, while still open, unlike
    // "fresh" above.
    ASSERT_EQ(dir.CreateFile((fRoot + "/absolute").c_str(), &file, true), B_OK);
    EXPECT_TRUE(test::exists(fRoot + "/absolute"));

    EXPECT_EQ(dir.CreateFile("old", &file, true), B_FILE_EXISTS);
    EXPECT_EQ(test::read_file(fRoot + "/old"), "new");
    make_dir(fRoot + "/sub");
    EXPECT_EQ(dir.CreateFile("sub", &file), B_IS_A_DIRECTORY);
    EXPECT_EQ(dir.CreateFile("missing/x", &file), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(dir.CreateFile("x", nullptr), B_BAD_VALUE);
    EXPECT_EQ(dir.CreateFile(nullptr, &file), B_BAD_VALUE);
}

TEST_F(DirectoryTest, UnsetDirectoryFailsCleanly)
{
    test::write_file(fRoot + "/file", "");
    BDirectory unset;
    BDirectory failed((fRoot + "/missing").c_str());
    BDirectory dropped(fRoot.c_str());
    dropped.Unset();
    // Never set, failed to set, and set then dropped: all three must answer alike.
    for (BDirectory* dir : {&unset, &failed, &dropped}) {
        BEntry entry;
        BFile file;
        BDirectory made;
        struct stat st {};
        EXPECT_EQ(dir->GetNextEntry(&entry), B_NO_INIT);
        EXPECT_EQ(dir->Rewind(), B_NO_INIT);
        EXPECT_EQ(dir->CountEntries(), B_NO_INIT);
        // An absolute path could be followed without any folder, so B_NO_INIT here shows that the
        // handle is checked first. The end of the test confirms that nothing was made.
        EXPECT_EQ(dir->CreateDirectory((fRoot + "/x").c_str(), &made), B_NO_INIT);
        EXPECT_EQ(dir->CreateFile((fRoot + "/y").c_str(), &file), B_NO_INIT);
        EXPECT_EQ(dir->GetStat(&st), B_NO_INIT);
        EXPECT_FALSE(dir->Contains("file"));
        EXPECT_FALSE(dir->IsDirectory());
        EXPECT_EQ(BEntry(dir, "file").InitCheck(), B_BAD_VALUE);
    }
    EXPECT_FALSE(test::exists(fRoot + "/x"));
    EXPECT_FALSE(test::exists(fRoot + "/y"));
}

TEST_F(DirectoryTest, Contains)
{
    make_dir(fRoot + "/sub");
    test::write_file(fRoot + "/sub/file", "");
    test::write_file(fRoot + "/outside", "");
    BDirectory dir((fRoot + "/sub").c_str());
    EXPECT_TRUE(dir.Contains("file"));
    EXPECT_TRUE(dir.Contains((fRoot + "/sub/file").c_str()));
    EXPECT_FALSE(dir.Contains("missing"));
    // The file does exist, so the answer rests on its lying outside the folder.
    EXPECT_FALSE(dir.Contains("../outside"));
    EXPECT_FALSE(dir.Contains((fRoot + "/outside").c_str()));
    EXPECT_FALSE(dir.Contains(nullptr));
}

} // namespace
