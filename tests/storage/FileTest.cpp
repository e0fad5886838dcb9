#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FileReplacement.h>
#include <Node.h>

#include "EntryAccess.h"
#include "StorageTestSupport.h"
#include "TestSupport.h"

namespace {

class FileTest : public ::testing::Test {
protected:
    test::TempDir fTemp;
    // Only a name at first: each test makes the file itself if it needs one. It is built from
    // fTemp, so it must be declared after it.
    std::string fPath = fTemp / "file";
};

TEST_F(FileTest, OpenModes)
{
    struct Case {
        const char* what;
        bool exists;
        uint32 mode;
        status_t status;
        const char* contentsAfter; // null: the file must not exist afterwards
        bool readable, writable;
    };
    const Case table[] = {
        {"read existing", true, B_READ_ONLY, B_OK, "old", true, false},
        {"write keeps contents", true, B_WRITE_ONLY, B_OK, "old", false, true},
        {"read-write", true, B_READ_WRITE, B_OK, "old", true, true},
        {"missing, no create", false, B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr, false, false},
        {"missing write, no create", false, B_WRITE_ONLY, B_ENTRY_NOT_FOUND, nullptr, false, false},
        {"create", false, B_WRITE_ONLY | B_CREATE_FILE, B_OK, "", false, true},
        {"create keeps existing", true, B_WRITE_ONLY | B_CREATE_FILE, B_OK, "old", false, true},
        {"erase", true, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_OK, "", false, true},
        {"erase, fresh", false, B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE, B_OK, "", true, true},
        {"erase, no create", false, B_WRITE_ONLY | B_ERASE_FILE, B_ENTRY_NOT_FOUND, nullptr, false,
         false},
        {"fail if exists", true, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS,
         "old", false, false},
        {"fail if exists, fresh", false, B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK, "",
         true, true},
        {"bad access", true, 0x3, B_BAD_VALUE, "old", false, false},
    };
    for (const Case& row : table) {
        SCOPED_TRACE(row.what);
        unlink(fPath.c_str());
        if (row.exists)
            test::write_file(fPath, "old");
        {
            BFile file(fPath.c_str(), row.mode);
            EXPECT_EQ(file.InitCheck(), row.status);
            EXPECT_EQ(file.IsReadable(), row.readable);
            EXPECT_EQ(file.IsWritable(), row.writable);
        }
        // After the close: an erased file is erased whole when it is closed.
        if (row.contentsAfter == nullptr)
            EXPECT_FALSE(test::exists(fPath));
        else
            EXPECT_EQ(test::read_file(fPath), row.contentsAfter);
    }
    EXPECT_EQ(BFile(static_cast<const char*>(nullptr), B_READ_ONLY).InitCheck(), B_BAD_VALUE);
}

TEST_F(FileTest, OnlyARegularFileOpensAndNothingWaits)
{
    test::Watchdog watchdog(std::chrono::seconds(30));
    std::string fifo = fTemp / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        status_t status;
    };
    // Nobody is at the other end of the FIFO: an open that waited would wait for good.
    for (const Case& c : {Case{fTemp.path(), B_IS_A_DIRECTORY}, Case{fifo, B_FILE_ERROR},
                          Case{"/dev/null", B_FILE_ERROR}}) {
        for (uint32 mode :
             {uint32(B_READ_ONLY), uint32(B_WRITE_ONLY), uint32(B_READ_WRITE | B_CREATE_FILE)}) {
            BFile file(c.path.c_str(), mode);
            // Writing to a FIFO that nobody reads fails already at the open.
            if (mode == B_READ_ONLY) {
                EXPECT_EQ(file.InitCheck(), c.status) << c.path;
            } else {
                // Only the failure is fixed here, as the reason differs by kind of entry. The
                // system itself would open /dev/null for writing, so that refusal has to come from
                // BFile.
                EXPECT_NE(file.InitCheck(), B_OK) << c.path << " " << mode;
            }
        }
    }
}

// The kinds of entry a replacement meets, and what it makes of each.
TEST_F(FileTest, AReplacementTakesThePlaceOfTheEntryOnlyWhenCommitted)
{
    std::string outside = fTemp / "outside";
    struct Case {
        const char* what;
        std::function<void()> make; // the entry at fPath
        bool mustExist;
        status_t status;
    };
    auto link = [&](const char* to) {
        return [&, to] { ASSERT_EQ(symlink(to, fPath.c_str()), 0) << strerror(errno); };
    };
    const Case table[] = {
        {"missing", [] {}, false, B_OK},
        {"missing, must exist", [] {}, true, B_ENTRY_NOT_FOUND},
        {"regular file", [&] { test::write_file(fPath, "old text"); }, true, B_OK},
        {"link out of the folder", link("outside"), true, B_OK},
        {"dangling link", link("nowhere"), false, B_OK},
        {"directory", [&] { mkdir(fPath.c_str(), 0700); }, false, B_IS_A_DIRECTORY},
        {"FIFO", [&] { mkfifo(fPath.c_str(), 0600); }, false, B_FILE_ERROR},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        test::write_file(outside, "outside text");
        c.make();
        std::vector<std::string> before = test::tree_of(fTemp.path());
        BFile file;
        ASSERT_EQ(kit::FileReplacement::start(&file, fPath.c_str(), c.mustExist), c.status);
        if (c.status != B_OK) {
            EXPECT_EQ(kit::FileReplacement::commit(&file), B_NO_INIT);
        } else {
            ASSERT_EQ(file.Write("new text", 8), 8);
            // Written, not yet in place: the entry is as it was, and no other entry shows.
            EXPECT_EQ(test::tree_of(fTemp.path()), before);
            ASSERT_EQ(kit::FileReplacement::commit(&file), B_OK);
            EXPECT_TRUE(file.IsWritable()) << "still open on the file";
            struct stat st {};
            ASSERT_EQ(lstat(fPath.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(test::read_file(fPath), "new text");
        }
        EXPECT_EQ(test::read_file(outside), "outside text") << "never written through a link";
        std::filesystem::remove_all(fPath);
        EXPECT_EQ(test::tree_of(fTemp.path()), std::vector<std::string>{"outside"});
    }
}

TEST_F(FileTest, AReplacementNotCommittedLeavesNothingBehind)
{
    test::write_file(fPath, "old text");
    {
        BFile unfinished;
        ASSERT_EQ(kit::FileReplacement::start(&unfinished, fPath.c_str(), true), B_OK);
        ASSERT_EQ(unfinished.Write("half", 4), 4);
        ASSERT_EQ(unfinished.SetTo(fPath.c_str(), B_READ_ONLY), B_OK);
    }
    EXPECT_EQ(test::read_file(fPath), "old text");
    EXPECT_EQ(test::tree_of(fTemp.path()), std::vector<std::string>{"file"});
}

TEST_F(FileTest, AReplacedFileKeepsItsPermissionsAndANewOneGetsTheUsualOnes)
{
    std::string fresh = fTemp / "fresh";
    std::string linked = fTemp / "linked";
    test::write_file(fPath, "old");
    ASSERT_EQ(chmod(fPath.c_str(), 0640), 0);
    ASSERT_EQ(symlink("file", linked.c_str()), 0);
    mode_t old = umask(027);
    for (const std::string& path : {fPath, fresh, linked}) {
        BFile file;
        ASSERT_EQ(kit::FileReplacement::start(&file, path.c_str(), false), B_OK) << path;
        ASSERT_EQ(kit::FileReplacement::commit(&file), B_OK) << path;
    }
    umask(old);
    auto mode_of = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode_of(fPath), 0640u);
    EXPECT_EQ(mode_of(fresh), 0640u) << "0666 less the umask";
    EXPECT_EQ(mode_of(linked), 0640u) << "a replaced link is a new file";
    ASSERT_EQ(chmod(fPath.c_str(), 0604), 0);
    // Someone else's file stays theirs where the caller may give it away.
    bool privileged = geteuid() == 0;
    if (privileged) {
        ASSERT_EQ(chown(fPath.c_str(), 4321, 4322), 0);
    }
    BFile file;
    ASSERT_EQ(kit::FileReplacement::start(&file, fPath.c_str(), true), B_OK);
    ASSERT_EQ(kit::FileReplacement::commit(&file), B_OK);
    EXPECT_EQ(mode_of(fPath), 0604u);
    if (privileged) {
        struct stat st {};
        ASSERT_EQ(stat(fPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

TEST_F(FileTest, AFullDiskLeavesTheOldContents)
{
    test::SmallFileSystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string path = disk / "stored";
    std::string old(20 * 1024, 'o');
    std::string text(20 * 1024, 'n');
    test::write_file(path, old);
    // No room at all, and room for a part of the new text only.
    for (size_t room : {size_t(0), size_t(4096)}) {
        SCOPED_TRACE(room);
        ASSERT_GT(disk.fill(room), 0u);
        BFile file;
        ASSERT_EQ(kit::FileReplacement::start(&file, path.c_str(), true), B_OK);
        EXPECT_EQ(file.Write(text.data(), text.size()), B_DEVICE_FULL) << "why the rest failed";
        file.Unset();
        EXPECT_EQ(test::read_file(path), old) << "byte for byte";
        EXPECT_EQ(test::tree_of(disk.path()), (std::vector<std::string>{"filler", "stored"}));
        unlink((disk / "filler").c_str());
    }
}

// A file opened to be erased is a new file until it is synced or closed: readers meanwhile see
// the old contents and the folder shows nothing else; then it takes the old one's place whole,
// by any of the ways a file ends. Through a folder, it goes to the folder that was opened.
TEST_F(FileTest, AnErasedFileTakesTheOldOnesPlaceWholeWhenSyncedOrClosed)
{
    const std::vector<std::pair<const char*, std::function<status_t(BFile&)>>> ends = {
        {"Sync", [](BFile& file) { return file.Sync(); }},
        {"Unset", [](BFile& file) { return file.Unset(), B_OK; }},
        {"SetTo another",
         [&](BFile& file) { return file.SetTo(fTemp.path().c_str(), B_READ_ONLY); }},
    };
    for (const auto& [how, end] : ends) {
        SCOPED_TRACE(how);
        test::write_file(fPath, "a longer old text");
        std::vector<std::string> before = test::tree_of(fTemp.path());
        BFile file(fPath.c_str(), B_WRITE_ONLY | B_ERASE_FILE);
        ASSERT_EQ(file.Write("new", 3), 3);
        EXPECT_EQ(test::read_file(fPath), "a longer old text");
        EXPECT_EQ(test::tree_of(fTemp.path()), before);
        end(file);
        EXPECT_EQ(test::read_file(fPath), "new");
        EXPECT_EQ(test::tree_of(fTemp.path()), before) << "nothing else is left";
    }
    // The destructor, through a folder that was moved meanwhile.
    std::string folder = fTemp / "folder";
    std::filesystem::create_directory(folder);
    test::write_file(folder + "/cmd", "old");
    BDirectory opened(folder.c_str());
    std::filesystem::rename(folder, fTemp / "moved");
    std::filesystem::create_directory(folder);
    {
        BFile file(&opened, "cmd", B_WRITE_ONLY | B_ERASE_FILE);
        ASSERT_EQ(file.Write("new", 3), 3);
    }
    EXPECT_EQ(test::read_file(fTemp / "moved/cmd"), "new");
    EXPECT_EQ(test::tree_of(folder), std::vector<std::string>{});
}

// What failed on the way never takes the old file's place: a write that found the disk full,
// and a file closed while an exception unwinds past its writer. The old file stays byte for
// byte, and nothing else is left.
TEST_F(FileTest, AnErasedFileThatFailedOnTheWayLeavesTheOldOne)
{
    test::SmallFileSystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    std::string path = disk / "stored";
    std::string old(20 * 1024, 'o');
    test::write_file(path, old);
    ASSERT_GT(disk.fill(4096), 0u);
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_ERASE_FILE);
        EXPECT_EQ(file.Write(std::string(20 * 1024, 'n').data(), 20 * 1024), B_DEVICE_FULL);
        // A writer that goes on as if nothing had happened learns it at the Sync.
        EXPECT_EQ(file.Sync(), B_DEVICE_FULL);
    }
    EXPECT_EQ(test::read_file(path), old);
    EXPECT_EQ(test::tree_of(disk.path()), (std::vector<std::string>{"filler", "stored"}));
    unlink((disk / "filler").c_str());

    EXPECT_THROW(
        {
            BFile file(path.c_str(), B_WRITE_ONLY | B_ERASE_FILE);
            ASSERT_EQ(file.Write("half", 4), 4);
            throw std::runtime_error("the writer gave up");
        },
        std::runtime_error);
    EXPECT_EQ(test::read_file(path), old);
    EXPECT_EQ(test::tree_of(disk.path()), std::vector<std::string>{"stored"});
}

// A Sync that cannot put the new file in place (a folder took the name meanwhile) answers why,
// and the close after it tries no more: the folder stays as it is and nothing else is left.
TEST_F(FileTest, AnErasedFileThatCannotTakeItsPlaceAnswersSoAtSync)
{
    test::write_file(fPath, "old");
    BFile file(fPath.c_str(), B_WRITE_ONLY | B_ERASE_FILE);
    ASSERT_EQ(file.Write("new", 3), 3);
    ASSERT_EQ(unlink(fPath.c_str()), 0);
    ASSERT_EQ(mkdir(fPath.c_str(), 0700), 0);
    test::write_file(fPath + "/inside", "kept");
    EXPECT_EQ(file.Sync(), B_IS_A_DIRECTORY);
    EXPECT_EQ(file.Sync(), B_IS_A_DIRECTORY);
    file.Unset();
    EXPECT_EQ(test::tree_of(fTemp.path()), (std::vector<std::string>{"file", "file/inside"}));
    EXPECT_EQ(test::read_file(fPath + "/inside"), "kept");
}

TEST_F(FileTest, CreatedFileHonoursTheUmask)
{
    // Set only around the constructor that creates the file, then restored for the rest of the
    // process. 0666 less 022 gives the 0644 expected below.
    mode_t old = umask(022);
    BFile file(fPath.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(fPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The descriptors that name path (or, with below, anything in it as well), with whether each
// closes on exec.
std::vector<bool> descriptors_of(const std::string& path, bool below = false)
{
    std::vector<bool> found;
    for (int fd = 0; fd < 1024; ++fd) {
        char target[4096];
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        ssize_t length = readlink(link.c_str(), target, sizeof target);
        std::string named(target, static_cast<size_t>(std::max<ssize_t>(length, 0)));
        if (length > 0 && (named == path || (below && named.rfind(path + "/", 0) == 0)))
            found.push_back((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
    }
    return found;
}

// The commands run through the shell must not inherit the kits' descriptors.
TEST_F(FileTest, DescriptorsCloseOnExec)
{
    test::write_file(fPath, "x");
    BFile file(fPath.c_str(), B_READ_ONLY);
    BNode node(fPath.c_str());
    BDirectory dir(fTemp.path().c_str());
    BEntry entry;
    ASSERT_EQ(dir.GetNextEntry(&entry), B_OK);
    std::string root = kit::EntryAccess::path(dir);
    EXPECT_EQ(descriptors_of(root + "/file"), (std::vector<bool>{true, true}));
    // The listing reads the folder whole when it begins, and keeps no descriptor of its own.
    EXPECT_EQ(descriptors_of(root), (std::vector<bool>{true}));
    // A file made in the folder, and files that erase others with what they hold until they
    // take their places (the new file, the folder it goes to, where it waits).
    BFile created, erased, emptied;
    ASSERT_EQ(dir.CreateFile("made", &created, true), B_OK);
    ASSERT_EQ(erased.SetTo(fPath.c_str(), B_WRITE_ONLY | B_ERASE_FILE), B_OK);
    ASSERT_EQ(dir.CreateFile("file", &emptied), B_OK);
    EXPECT_EQ(descriptors_of(root + "/made"), (std::vector<bool>{true}));
    std::vector<bool> all = descriptors_of(root, true);
    EXPECT_GE(all.size(), 8u) << "what the two that erase hold is not looked at";
    EXPECT_EQ(std::count(all.begin(), all.end(), false), 0);
}

TEST_F(FileTest, AppendWritesAtTheEnd)
{
    test::write_file(fPath, "head");
    BFile file(fPath.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
    ASSERT_EQ(file.Write("tail", 4), 4);
    // Without B_OPEN_AT_END the write would start at offset 0 and turn "head" into "tail".
    EXPECT_EQ(test::read_file(fPath), "headtail");
}

TEST_F(FileTest, ReadWriteSeekAndSize)
{
    BFile file(fPath.c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.Write("0123456789", 10), 10);
    EXPECT_EQ(file.Position(), 10);
    off_t size = 0;
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 10);

    // Seek returns the new position. Reading three bytes from 2 gives "234"; then one before the
    // end of ten bytes is 9, and two back from there is 7.
    EXPECT_EQ(file.Seek(2, SEEK_SET), 2);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3);
    EXPECT_STREQ(buffer, "234");
    EXPECT_EQ(file.Seek(-1, SEEK_END), 9);
    EXPECT_EQ(file.Seek(-2, SEEK_CUR), 7);
    // An unknown origin and a target before the start are both refused, and the position stays at
    // 7, as the check after WriteAt confirms.
    EXPECT_EQ(file.Seek(0, 99), B_BAD_VALUE);
    EXPECT_EQ(file.Seek(-100, SEEK_SET), B_BAD_VALUE);

    // Positioned access leaves the position alone.
    EXPECT_EQ(file.WriteAt(12, "xy", 2), 2);
    EXPECT_EQ(file.Position(), 7);
    // Writing two bytes at 12 made the file 14 bytes long, with zeros at 10 and 11. From 8 that
    // leaves six bytes, fewer than the buffer takes. The strings are compared by length because of
    // the zeros inside.
    EXPECT_EQ(file.ReadAt(8, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), std::string("89\0\0xy", 6));
    EXPECT_EQ(file.ReadAt(100, buffer, sizeof buffer), 0);

    // Shrinking drops the tail; a later read stops at the new end.
    ASSERT_EQ(file.SetSize(4), B_OK);
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(test::read_file(fPath), "0123");
    EXPECT_EQ(file.SetSize(-1), B_BAD_VALUE);
}

TEST_F(FileTest, WrongDirectionFails)
{
    test::write_file(fPath, "old");
    BFile reader(fPath.c_str(), B_READ_ONLY);
    // Only the sign is checked: a transfer in the wrong direction must be negative, so it can't be
    // read as a count of bytes.
    EXPECT_LT(reader.Write("x", 1), 0);
    EXPECT_LT(reader.SetSize(0), 0);
    EXPECT_EQ(test::read_file(fPath), "old");
    BFile writer(fPath.c_str(), B_WRITE_ONLY);
    char buffer[4];
    EXPECT_LT(writer.Read(buffer, sizeof buffer), 0);
}

TEST_F(FileTest, OpenThroughReference)
{
    test::write_file(fPath, "ref");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(fPath.c_str(), &ref), B_OK);
    BFile file(&ref, B_READ_ONLY);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "ref");
    entry_ref unset;
    EXPECT_EQ(file.SetTo(&unset, B_READ_ONLY), B_BAD_VALUE);
    // The failed SetTo has also closed the file that was open before; the object doesn't fall back
    // to it.
    EXPECT_FALSE(file.IsReadable());
}

TEST_F(FileTest, UnsetFileAnswersNoInit)
{
    BFile unset;
    BFile failed((fTemp / "missing").c_str(), B_READ_ONLY);
    // A failed open must answer exactly as an object never set. Position returns B_NO_INIT too, so
    // its result needs a check before it is used as an offset.
    for (BFile* file : {&unset, &failed}) {
        char buffer[4];
        off_t size = 0;
        EXPECT_EQ(file->Read(buffer, sizeof buffer), B_NO_INIT);
        EXPECT_EQ(file->Write(buffer, sizeof buffer), B_NO_INIT);
        EXPECT_EQ(file->ReadAt(0, buffer, sizeof buffer), B_NO_INIT);
        EXPECT_EQ(file->WriteAt(0, buffer, sizeof buffer), B_NO_INIT);
        EXPECT_EQ(file->Seek(0, SEEK_SET), B_NO_INIT);
        EXPECT_EQ(file->Position(), B_NO_INIT);
        EXPECT_EQ(file->SetSize(0), B_NO_INIT);
        EXPECT_EQ(file->GetSize(&size), B_NO_INIT);
        EXPECT_FALSE(file->IsReadable());
        EXPECT_FALSE(file->IsWritable());
        EXPECT_FALSE(file->IsFile());
    }
    BFile file(fPath.c_str(), B_READ_WRITE | B_CREATE_FILE);
    // A null buffer is refused only when there are bytes to move: a write of zero bytes succeeds
    // with 0. A negative offset is refused even for zero bytes.
    EXPECT_EQ(file.Read(nullptr, 1), B_BAD_VALUE);
    EXPECT_EQ(file.Write(nullptr, 1), B_BAD_VALUE);
    EXPECT_EQ(file.Write(nullptr, 0), 0);
    EXPECT_EQ(file.ReadAt(-1, nullptr, 0), B_BAD_VALUE);
}

} // namespace
