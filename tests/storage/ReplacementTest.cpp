// Replacing a file whole in a listed folder, on real file systems: a store that dies at any
// step leaves the folder's listing as it was and at most a staged file outside it, which the
// next start removes; a live store keeps its own; an entry removed meanwhile is no failure;
// the store goes to the folder that was opened.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FileReplacement.h>
#include <Path.h>
#include <Replacement.h>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

const char kStaging[] = ".saving";

// The regular files the folder lists: what a menu would show.
std::vector<std::string> listed(const std::string& folder)
{
    BDirectory dir(folder.c_str());
    std::vector<std::string> names;
    BEntry entry;
    while (dir.GetNextEntry(&entry) == B_OK) {
        char name[B_FILE_NAME_LENGTH];
        if (entry.IsFile() && entry.GetName(name) == B_OK)
            names.push_back(name);
    }
    return names;
}

status_t store(const std::string& folder, const char* leaf, const std::string& text,
               bool mustExist = true, const char* staging = kStaging)
{
    BDirectory dir(folder.c_str());
    BFile file;
    status_t status = kit::FileReplacement::start(&file, &dir, leaf, mustExist, staging);
    if (status != B_OK)
        return status;
    if (file.Write(text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return B_ERROR;
    return kit::FileReplacement::commit(&file);
}

const char* gKillAt = nullptr;
std::function<void()> gAtStep;

void kill_at_step(const char* step)
{
    if (strcmp(step, gKillAt) == 0)
        raise(SIGKILL);
}

// Runs store in a child process that the probe kills at step, and checks that it died there.
void kill_while(const char* step, const std::function<void()>& store)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        gKillAt = step;
        kit::replacement_probe = kill_at_step;
        store();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed there";
}

class Replacement : public ::testing::TestWithParam<test::StorePlace::Kind> {
protected:
    void SetUp() override
    {
        if (!fPlace.skip_reason().empty())
            GTEST_SKIP() << fPlace.skip_reason();
        test::write_file(fPlace.folder() + "/cmd", "old text");
    }
    void TearDown() override { kit::replacement_probe = nullptr; }
    size_t strays() const { return fPlace.strays().size(); }

    test::StorePlace fPlace{GetParam(), "folder"};
};

// A command file, in the listed command folder, and a window's position file, directly in the
// settings folder.
TEST_P(Replacement, AStoreKilledAtAnyStepLeavesTheListingAsItWasAndNoStrayAfterTheNextStart)
{
    test::write_file(fPlace.settings() + "/position", "old text");
    struct Store {
        std::string folder;
        const char* leaf;
        const char* staging;
    };
    for (const Store& where :
         {Store{fPlace.folder(), "cmd", kStaging}, Store{fPlace.settings(), "position", nullptr}}) {
        for (const char* step : {"looked", "synced", "named"}) {
            SCOPED_TRACE(std::string(where.leaf) + " killed at " + step);
            ASSERT_NO_FATAL_FAILURE(kill_while(step, [&] {
                store(where.folder, where.leaf, std::string(100000, 'n'), true, where.staging);
            }));
            // Named just before the rename, the new file is there, outside the listing. (Counted
            // first: opening the folder, as listing it does, removes what a dead store left.)
            if (strcmp(step, "named") == 0) {
                EXPECT_EQ(strays(), 1u) << "the kill left nothing to clean up";
            }
            EXPECT_EQ(listed(fPlace.folder()), std::vector<std::string>{"cmd"});
            EXPECT_EQ(test::read_file(where.folder + "/" + where.leaf), "old text");

            // The next start: a window reading its position, the folder located.
            BDirectory folder(where.folder.c_str());
            kit::FileReplacement::remove_stale(&folder, where.staging);
            EXPECT_EQ(fPlace.strays(), std::vector<std::string>{});
        }
    }
}

// The same for a file opened to be erased, where the kit chooses the waiting place itself: a
// command file in the listed folder, and a position file in the settings folder. Opening the
// folder, as a program does that locates it, removes what the kill left, and the subfolder the
// new file waited in goes with it.
TEST_P(Replacement, AnErasingStoreKilledAtAnyStepLeavesItsFolderAsItWasOnceOpenedAgain)
{
    test::write_file(fPlace.settings() + "/position", "old text");
    for (const std::string& folder : {fPlace.folder(), fPlace.settings()}) {
        const char* leaf = folder == fPlace.folder() ? "cmd" : "position";
        std::vector<std::string> before = test::tree_of(folder);
        for (const char* step : {"looked", "synced", "named"}) {
            SCOPED_TRACE(std::string(leaf) + " killed at " + step);
            ASSERT_NO_FATAL_FAILURE(kill_while(step, [&] {
                BDirectory dir(folder.c_str());
                BFile file(&dir, leaf, B_WRITE_ONLY | B_ERASE_FILE);
                file.Write(std::string(100000, 'n').data(), 100000);
                file.Sync();
            }));
            if (strcmp(step, "named") == 0) {
                EXPECT_EQ(strays(), 1u) << "the kill left nothing to clean up";
            }
            EXPECT_EQ(test::read_file(folder + "/" + leaf), "old text");
            BDirectory opened(folder.c_str());
            EXPECT_EQ(fPlace.strays(), std::vector<std::string>{});
            EXPECT_EQ(test::tree_of(folder), before);
        }
    }
}

TEST_P(Replacement, ALiveStoreKeepsItsStagedFileWhileAnotherStoreCleansUp)
{
    kit::replacement_probe = [](const char* step) {
        if (strcmp(step, "named") == 0)
            gAtStep();
    };
    gAtStep = [&] {
        ASSERT_EQ(strays(), 1u);
        // Another window's store of another command, and a start, meanwhile.
        kit::replacement_probe = nullptr;
        EXPECT_EQ(store(fPlace.folder(), "other", "other text", false), B_OK);
        BDirectory folder(fPlace.folder().c_str());
        kit::FileReplacement::remove_stale(&folder, kStaging);
        EXPECT_EQ(strays(), 1u) << "a live store's file was removed";
    };
    EXPECT_EQ(store(fPlace.folder(), "cmd", "new text"), B_OK);
    EXPECT_EQ(test::read_file(fPlace.folder() + "/cmd"), "new text");
    EXPECT_EQ(test::read_file(fPlace.folder() + "/other"), "other text");
    EXPECT_EQ(fPlace.strays(), std::vector<std::string>{});
}

// A new entry never takes the place of another: neither of one that was there when the store
// began nor of one made by someone else just before the new file gets its name.
TEST_P(Replacement, ANewEntryNeverReplacesAnother)
{
    struct Case {
        const char* leaf;
        bool madeMeanwhile; // by another program, between the look and the naming
        status_t answer;
        const char* left; // what the entry holds afterwards
    };
    const Case cases[] = {
        {"fresh", false, B_OK, "new text"},
        {"cmd", false, B_FILE_EXISTS, "old text"},
        {"raced", true, B_FILE_EXISTS, "theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        std::string path = fPlace.folder() + "/" + c.leaf;
        gAtStep = [&] { test::write_file(path, "theirs"); };
        kit::replacement_probe = [](const char* step) {
            if (strcmp(step, "named") == 0)
                gAtStep();
        };
        if (!c.madeMeanwhile)
            kit::replacement_probe = nullptr;
        BDirectory dir(fPlace.folder().c_str());
        {
            BFile file;
            ASSERT_EQ(kit::FileReplacement::start(&file, &dir, c.leaf, false, kStaging), B_OK);
            ASSERT_EQ(file.Write("new text", 8), 8);
            EXPECT_EQ(kit::FileReplacement::commit_new(&file), c.answer);
            kit::replacement_probe = nullptr;
        }
        EXPECT_EQ(test::read_file(path), c.left);
        EXPECT_EQ(strays(), 0u) << "the refused new file stayed";
    }
}

INSTANTIATE_TEST_SUITE_P(OnFileSystems, Replacement,
                         ::testing::Values(test::StorePlace::Local, test::StorePlace::Fuse,
                                           test::StorePlace::FolderALinkToFuse,
                                           test::StorePlace::FolderABindMount),
                         [](const ::testing::TestParamInfo<test::StorePlace::Kind>& kind) {
                             return std::string(test::StorePlace::name_of(kind.param));
                         });

// Save As over a command that another editor deletes at that moment: the deleted name is no
// failure for a new command, and still one for a store that needs the file.
TEST(ReplacementRace, AnEntryRemovedBetweenTheLooksIsMissingNotAFailure)
{
    test::TempDir dir;
    std::string path = dir / "c1";
    for (bool mustExist : {false, true}) {
        SCOPED_TRACE(mustExist);
        test::write_file(path, "old");
        gAtStep = [&] { unlink(path.c_str()); };
        kit::replacement_probe = [](const char* step) {
            if (strcmp(step, "looked") == 0)
                gAtStep();
        };
        BFile file;
        status_t status = kit::FileReplacement::start(&file, path.c_str(), mustExist);
        kit::replacement_probe = nullptr;
        if (mustExist) {
            EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
            EXPECT_FALSE(test::exists(path));
            continue;
        }
        ASSERT_EQ(status, B_OK);
        ASSERT_EQ(file.Write("new", 3), 3);
        ASSERT_EQ(kit::FileReplacement::commit(&file), B_OK);
        EXPECT_EQ(test::read_file(path), "new");
    }
}

// The folder a window located is the one its stores go to, whatever its path names later.
TEST(ReplacementFolder, AStoreGoesToTheFolderThatWasOpened)
{
    test::TempDir dir;
    std::string folder = dir / "folder";
    fs::create_directory(folder);
    BDirectory located(folder.c_str());
    fs::rename(folder, dir / "moved");
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", folder);
    BFile file;
    ASSERT_EQ(kit::FileReplacement::start(&file, &located, "cmd", false, kStaging), B_OK);
    ASSERT_EQ(file.Write("text", 4), 4);
    ASSERT_EQ(kit::FileReplacement::commit(&file), B_OK);
    EXPECT_EQ(test::read_file(dir / "moved/cmd"), "text");
    EXPECT_EQ(test::tree_of(dir / "elsewhere"), std::vector<std::string>{});
    for (const char* bad : {"", ".", "..", "a/b"})
        EXPECT_EQ(kit::FileReplacement::start(&file, &located, bad, false), B_BAD_VALUE) << bad;
    BDirectory unset;
    EXPECT_EQ(kit::FileReplacement::start(&file, &unset, "cmd", false), B_NO_INIT);
}

// A command folder that the user may write inside a folder that they may not (a shared
// folder of commands, reached through a link): its new files wait in it, in the subfolder
// that no listing shows, not outside where they cannot be made.
TEST(ReplacementFolder, AFolderInsideOneThatMayNotBeWrittenStillTakesItsStores)
{
    test::TempDir dir;
    std::string folder = dir / "shared/commands";
    fs::create_directories(folder);
    test::write_file(folder + "/cmd", "old text");
    test::UnwritableFolder shared(dir / "shared");
    if (!shared.made())
        GTEST_SKIP() << "this file system cannot take the right to write a folder from root";
    BDirectory located(folder.c_str());
    BFile file;
    ASSERT_EQ(kit::FileReplacement::start(&file, &located, "cmd", true, kStaging), B_OK);
    ASSERT_EQ(file.Write("new text", 8), 8);
    ASSERT_EQ(kit::FileReplacement::commit(&file), B_OK);
    EXPECT_EQ(test::read_file(folder + "/cmd"), "new text");
    EXPECT_EQ(listed(folder), std::vector<std::string>{"cmd"});
}

// Cleaning up takes the dead stores' files only: nothing of another form, nothing in use.
TEST(ReplacementCleanup, OnlyUnlockedStagedFilesGo)
{
    test::TempDir dir;
    for (const char* name :
         {".cmd.new-1f-2-3", ".x.new-zz-1-2", ".cmd.new-1-2", "cmd.new-1-2-3", "plain", ".hidden"})
        test::write_file(dir / name, "");
    fs::create_directory(dir / ".dir.new-1-2-3");
    BDirectory folder(dir.path().c_str());
    kit::FileReplacement::remove_stale(&folder);
    EXPECT_EQ(test::tree_of(dir.path()),
              (std::vector<std::string>{".cmd.new-1-2", ".dir.new-1-2-3", ".hidden",
                                        ".x.new-zz-1-2", "cmd.new-1-2-3", "plain"}));
}

} // namespace
