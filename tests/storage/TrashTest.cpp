// The trash as the freedesktop trash format lays it out, on the home's file system and on
// others: what goes there, what its info says, unique names, and putting it back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <File.h>
#include <FileReplacement.h>
#include <Path.h>
#include <Trash.h>

#include "StorageTestSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A name that the info file must percent-encode, and the encoding.
const char kName[] = "it's 100% a b";
const char kEncodedName[] = "it%27s%20100%25%20a%20b";

enum class Place {
    Home,
    HomeThroughALink,
    OtherFileSystem,
    SharedTrash,
    UnsafeSharedTrash,
    BindMount
};

struct Case {
    Place place;
    const char* what;
};

class Trash : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const Place place = GetParam().place;
        std::string data = fHome.path();
        if (place == Place::HomeThroughALink) {
            // As where the home is a link (/home to /var/home, say).
            storage_test::make_dir(fHome / "real data");
            storage_test::make_link(fHome / "real data", fHome / "data");
            data = fHome / "data";
        }
        fData = std::make_unique<storage_test::ScopedEnv>("XDG_DATA_HOME", data.c_str());
        if (place == Place::Home || place == Place::HomeThroughALink) {
            fFolder = fHome / "folder";
            fTrash = fs::canonical(data) / "Trash";
            fs::create_directory(fFolder);
            return;
        }
        // A bind mount is on the home's file system, but no rename reaches the home from it.
        fOther =
            std::make_unique<test::MountedFolder>(place == Place::BindMount ? "bind" : "bindfs");
        if (!fOther->mounted())
            GTEST_SKIP() << fOther->skip_reason();
        fFolder = *fOther / "folder";
        std::string uid = std::to_string(getuid());
        fTrash = *fOther / (".Trash-" + uid);
        if (place == Place::SharedTrash || place == Place::UnsafeSharedTrash) {
            fs::create_directory(*fOther / ".Trash");
            bool sticky = place == Place::SharedTrash;
            chmod((*fOther / ".Trash").c_str(), sticky ? 01777 : 0777);
            if (sticky)
                fTrash = *fOther / (".Trash/" + uid);
        }
        fs::create_directory(fFolder);
    }

    std::string info_of(const std::string& name) const
    {
        return test::read_file(fTrash + "/info/" + name + ".trashinfo");
    }

    test::TempDir fHome; // $XDG_DATA_HOME
    std::unique_ptr<storage_test::ScopedEnv> fData;
    std::unique_ptr<test::MountedFolder> fOther;
    std::string fFolder; // where the entries are
    std::string fTrash;  // the trash they must reach
};

TEST_P(Trash, AnEntryMovesThereWithItsInfoUnderANameOfItsOwnAndComesBack)
{
    std::string path = fFolder + "/" + kName;
    for (const char* text : {"first", "second"}) {
        test::write_file(path, text);
        BPath trashed;
        ASSERT_EQ(move_to_trash(BEntry(path.c_str()), &trashed), B_OK);
        EXPECT_FALSE(test::exists(path));
        EXPECT_EQ(test::read_file(trashed.Path()), text);
    }
    const std::string second = std::string(kName) + ".2";
    EXPECT_EQ(test::tree_of(fTrash + "/files"), (std::vector<std::string>{kName, second}));
    std::regex info("\\[Trash Info\\]\nPath=" + fFolder + "/" + kEncodedName +
                    "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    EXPECT_TRUE(std::regex_match(info_of(kName), info)) << info_of(kName);
    EXPECT_TRUE(std::regex_match(info_of(second), info)) << info_of(second);
    struct stat st {};
    ASSERT_EQ(stat(fTrash.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the user's alone";

    // Put back as a file manager's "Restore" does: the file to its Path, its info gone.
    ASSERT_EQ(rename((fTrash + "/files/" + kName).c_str(), path.c_str()), 0);
    ASSERT_EQ(unlink((fTrash + "/info/" + kName + ".trashinfo").c_str()), 0);
    EXPECT_EQ(test::read_file(path), "first");
}

TEST_P(Trash, AFileAboutToBeReplacedIsKeptThereAsItWas)
{
    std::string path = fFolder + "/cmd";
    test::write_file(path, "old text");
    BPath kept;
    ASSERT_EQ(keep_in_trash(BEntry(path.c_str()), &kept), B_OK);
    BFile file;
    ASSERT_EQ(kit::FileReplacement::start(&file, path.c_str(), true), B_OK);
    ASSERT_EQ(file.Write("new text", 8), 8);
    ASSERT_EQ(kit::FileReplacement::commit(&file), B_OK);
    EXPECT_EQ(test::read_file(path), "new text");
    EXPECT_EQ(test::read_file(kept.Path()), "old text");
    EXPECT_EQ(std::string(kept.Path()), fTrash + "/files/cmd");
    EXPECT_NE(info_of("cmd").find("Path=" + path + "\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Places, Trash,
    ::testing::Values(Case{Place::Home, "Home"}, Case{Place::HomeThroughALink, "HomeThroughALink"},
                      Case{Place::OtherFileSystem, "OtherFileSystem"},
                      Case{Place::SharedTrash, "ItsSharedStickyTrash"},
                      Case{Place::UnsafeSharedTrash, "NotItsSharedTrashWithoutTheStickyBit"},
                      Case{Place::BindMount, "ABindMountsOwnTrash"}),
    [](const ::testing::TestParamInfo<Case>& c) { return std::string(c.param.what); });

TEST(TrashRefusals, WhatIsNotThereStaysUnmovedAndNothingIsLeftInTheTrash)
{
    test::TempDir home;
    storage_test::ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
    std::string missing = home / "missing";
    EXPECT_EQ(move_to_trash(BEntry(missing.c_str())), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(keep_in_trash(BEntry(missing.c_str())), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(move_to_trash(BEntry()), B_NO_INIT);
    for (const std::string& left : test::tree_of(home.path()))
        EXPECT_EQ(left.find(".trashinfo"), std::string::npos) << left;
}

// On a file system that others write too, a trash folder of the user's name that someone else
// made (to read what goes there) takes nothing. Beside a shared trash so taken, the mount's own
// trash of the user's is used; where that is taken, the home trash gets a copy.
TEST(TrashRefusals, AMountsTrashFolderOfTheUsersNameThatAnotherOwnsTakesNothing)
{
    test::TempDir home;
    storage_test::ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
    const std::string own = ".Trash-" + std::to_string(getuid());
    for (const std::string& taken : {own, ".Trash/" + std::to_string(getuid())}) {
        SCOPED_TRACE(taken);
        test::MountedFolder other("bind");
        if (!other.mounted())
            GTEST_SKIP() << other.skip_reason();
        const bool shared = taken != own;
        if (shared) {
            fs::create_directory(other / ".Trash");
            ASSERT_EQ(chmod((other / ".Trash").c_str(), 01777), 0);
        }
        fs::create_directory(other / taken);
        ASSERT_EQ(chmod((other / taken).c_str(), 0777), 0);
        ASSERT_EQ(chown((other / taken).c_str(), getuid() + 1, getgid()), 0);
        std::string path = other / "cmd";
        test::write_file(path, "text");
        ASSERT_EQ(move_to_trash(BEntry(path.c_str())), B_OK);
        EXPECT_EQ(test::tree_of(other / taken), std::vector<std::string>{});
        EXPECT_EQ(test::read_file(shared ? other / (own + "/files/cmd") : home / "Trash/files/cmd"),
                  "text");
    }
}

// A mount that has no trash for the user (its top may not be written): the home trash takes a
// copy, rather than the entry going for good. Deleted, the entry goes; kept, it stays.
TEST(TrashElsewhere, AnEntryOfAMountWithoutATrashForTheUserIsCopiedIntoTheHomeTrash)
{
    test::TempDir home;
    storage_test::ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
    test::MountedFolder other("bind");
    if (!other.mounted())
        GTEST_SKIP() << other.skip_reason();
    fs::create_directory(other / "folder");
    std::string deleted = other / "folder/deleted";
    std::string replaced = other / "folder/replaced";
    test::write_file(deleted, "deleted text");
    test::write_file(replaced, "old text");
    test::UnwritableFolder top(other.path());
    if (!top.made())
        GTEST_SKIP() << "this file system cannot take the right to write a folder from root";

    BPath trashed;
    ASSERT_EQ(move_to_trash(BEntry(deleted.c_str()), &trashed), B_OK);
    EXPECT_FALSE(test::exists(deleted));
    EXPECT_EQ(std::string(trashed.Path()), home / "Trash/files/deleted");
    EXPECT_EQ(test::read_file(trashed.Path()), "deleted text");
    EXPECT_NE(test::read_file(home / "Trash/info/deleted.trashinfo").find("Path=" + deleted + "\n"),
              std::string::npos);
    BPath kept;
    ASSERT_EQ(keep_in_trash(BEntry(replaced.c_str()), &kept), B_OK);
    EXPECT_EQ(test::read_file(replaced), "old text");
    EXPECT_EQ(test::read_file(kept.Path()), "old text");
    EXPECT_EQ(test::tree_of(other.path()), (std::vector<std::string>{"folder", "folder/replaced"}));
}

// The desktop's own trash (GIO's, as file managers use it) lists what was put there with the
// path it came from, and puts it back there.
TEST(TrashOfTheDesktop, ListsTheEntryWithItsPathAndRestoresIt)
{
    const std::string gio = "/usr/bin/gio";
    if (access(gio.c_str(), X_OK) != 0 || access("/usr/bin/dbus-run-session", X_OK) != 0)
        GTEST_SKIP() << "gio or dbus-run-session is not installed (./test installs them)";
    test::TempDir home;
    storage_test::ScopedEnv data("XDG_DATA_HOME", home.path().c_str());
    std::string path = home / kName;
    test::write_file(path, "text");
    ASSERT_EQ(move_to_trash(BEntry(path.c_str())), B_OK);
    // A session of its own, so that the trash's daemon sees this XDG_DATA_HOME.
    auto gio_in_session = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"/usr/bin/dbus-run-session"};
        // The bus's socket in the test's own folder, as scripts/hermetic.sh has it.
        if (const char* config = getenv("KIT_BUS_CONFIG"))
            argv.push_back(std::string("--config-file=") + config);
        argv.insert(argv.end(), {"--", gio});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::run_process(argv, {"XDG_DATA_HOME=" + home.path()});
    };
    test::ProcessResult listed = gio_in_session({"trash", "--list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::string uri = "trash:///it's%20100%25%20a%20b"; // as GIO writes it
    // It lists the trashes of every file system mounted (other tests' mounts among them).
    EXPECT_NE(listed.out.find(uri + "\t" + path + "\n"), std::string::npos) << listed.out;
    test::ProcessResult restored = gio_in_session({"trash", "--restore", uri});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(test::read_file(path), "text");
    EXPECT_EQ(test::tree_of(home / "Trash/files"), std::vector<std::string>{});
}

} // namespace
