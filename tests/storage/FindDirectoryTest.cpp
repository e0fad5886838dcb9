/*
 * Steers find_directory() through XDG_CONFIG_HOME and HOME and compares the settings path it
 * answers with one built from a temporary home. The fixture supplies that home along with a
 * settings place that applies until a test overrides it. ScopedEnv objects set the variables and
 * put them back when they leave scope, so rows of a table don't disturb one another. The cases go
 * from choosing the path, through making missing folders with private permissions, to the
 * failures, where a path set beforehand has to survive.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <FindDirectory.h>
#include <Path.h>

#include "StorageTestSupport.h"
#include "TestSupport.h"

namespace {

using storage_test::ScopedEnv;

// Gives an empty string when the account has no entry or no home, so expected paths built from it
// then become plain "/.config".
std::string passwd_home()
{
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// Follows links, and answers false on any stat failure, so a missing path and an unreadable one
// look alike.
bool is_directory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FindDirectoryTest : public ::testing::Test {
protected:
    test::IsolatedSettings fSettings;
    test::TempDir fHome;
};

TEST_F(FindDirectoryTest, WhereTheSettingsAre)
{
    storage_test::make_dir(fHome / ".config");
    storage_test::make_dir(fHome / "xdg");
    struct Case {
        const char* what;
        const char* xdg; // "<home>/" at the start stands for the temporary home
        const char* home;
        std::string expected;
    };
    const std::string home = fHome.path();
    const Case table[] = {
        {"absolute XDG", "<home>/xdg", "<home>", home + "/xdg"},
        {"XDG with trailing slash", "<home>/xdg/", "<home>", home + "/xdg"},
        {"relative XDG", "xdg", "<home>", home + "/.config"},
        {"empty XDG", "", "<home>", home + "/.config"},
        {"no XDG", nullptr, "<home>", home + "/.config"},
        {"home with trailing slash", nullptr, "<home>/", home + "/.config"},
        {"relative home", nullptr, "relative", passwd_home() + "/.config"},
        {"no home", nullptr, nullptr, passwd_home() + "/.config"},
    };
    // Replaces the six characters of "<home>" at the start: "<home>/xdg" becomes home + "/xdg",
    // while "relative" and "" pass through unchanged.
    auto expand = [&](const char* value) -> std::string {
        std::string text = value;
        if (text.rfind("<home>", 0) == 0)
            text.replace(0, 6, home);
        return text;
    };
    for (const Case& row : table) {
        SCOPED_TRACE(row.what);
        // The passwd home's .config is not this test's to make: a lookup would make it.
        if (row.expected.rfind(home, 0) != 0 && !is_directory(row.expected))
            continue;
        // These strings own the text whose c_str() goes to ScopedEnv, so they are named variables
        // and not temporaries.
        std::string xdg = row.xdg ? expand(row.xdg) : "";
        std::string homeValue = row.home ? expand(row.home) : "";
        // Null unsets the variable while "" sets it to nothing; the table has a row for both, and
        // both must fall back to .config under the home.
        ScopedEnv setXdg("XDG_CONFIG_HOME", row.xdg ? xdg.c_str() : nullptr);
        ScopedEnv setHome("HOME", row.home ? homeValue.c_str() : nullptr);
        BPath path;
        ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_OK);
        EXPECT_EQ(std::string(path.Path()), row.expected);
        BPath user;
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &user), B_OK);
        // The common and the user constant name one and the same settings directory.
        EXPECT_EQ(user, path);
    }
}

TEST_F(FindDirectoryTest, AMissingDirectoryIsMadeForTheUserAlone)
{
    // A fresh account: a home, but no .config yet; and a configured place whose parents are
    // missing too.
    const std::string fresh = fHome / "fresh";
    storage_test::make_dir(fresh);
    struct Case {
        const char* what;
        std::string xdg, home, made, top; // top: the first folder that had to be made
    };
    const Case table[] = {
        {"fresh home", "", fresh, fresh + "/.config", fresh + "/.config"},
        {"missing parents", fHome / "a/b/settings", fresh, fHome / "a/b/settings", fHome / "a"},
    };
    // With this mask an ordinary mkdir mode of 0777 would end as 0755. Finding 0700 below
    // therefore shows that the lookup itself asks for a private folder.
    mode_t old = umask(022);
    for (const Case& row : table) {
        SCOPED_TRACE(row.what);
        ScopedEnv setXdg("XDG_CONFIG_HOME", row.xdg.empty() ? nullptr : row.xdg.c_str());
        ScopedEnv setHome("HOME", row.home.c_str());
        BPath path;
        // The folder is made even though the last argument is false.
        EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false), B_OK);
        EXPECT_EQ(path, row.made.c_str());
        // For "a/b/settings" this looks at both ends of the new chain, "a" and "settings", so a
        // parent made on the way must be private too.
        for (const std::string& dir : {row.top, row.made}) {
            struct stat st {};
            ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
        }
        // Found as it is the next time.
        EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_OK);
        EXPECT_EQ(path, row.made.c_str());
    }
    // The mask belongs to the whole process and would otherwise reach later tests.
    umask(old);
}

// What cannot be made is no settings directory: an account without a home, and a place the
// account may not write. Played in a child that gives up root, since root may write anywhere.
TEST_F(FindDirectoryTest, WhatCannotBeMadeFailsWithItsReason)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to become an account without a passwd entry";
    // No account has this id, so none has a home either.
    const uid_t nobody = 54321;
    // The no-home case rests on this: with an entry for the id, the lookup could fall back to a
    // passwd home.
    ASSERT_EQ(getpwuid(nobody), nullptr);
    // Open to look into, closed to writing.
    std::string closed = fHome / "closed";
    storage_test::make_dir(closed);
    // The child must be able to pass through the temporary home to reach "closed"; 0755 gives
    // other accounts read and search but no write.
    ASSERT_EQ(chmod(fHome.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0755), 0);
    std::string below = closed + "/settings";
    // In this style the death test runs in a freshly executed copy of the test program, which
    // repeats the setup above as root before the child gives up its rights.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The group goes first, since after setuid the process no longer has the right to change it.
    // Exit code 90 keeps a failed switch apart from the codes for lookup results.
    auto as_nobody = [&](const char* xdg, const char* home) {
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(90);
        ScopedEnv setXdg("XDG_CONFIG_HOME", xdg);
        ScopedEnv setHome("HOME", home);
        BPath path("/untouched");
        status_t status = find_directory(B_COMMON_SETTINGS_DIRECTORY, &path);
        // The exit code carries the result to the parent: 10 and 11 are the two expected statuses
        // with the path untouched, 12 is some other status, and 13 means the path was changed.
        _exit(path == "/untouched" ? status == B_ENTRY_NOT_FOUND     ? 10
                                     : status == B_PERMISSION_DENIED ? 11
                                                                     : 12
                                   : 13);
    };
    EXPECT_EXIT(as_nobody(nullptr, nullptr), ::testing::ExitedWithCode(10), "") << "no home";
    EXPECT_EXIT(as_nobody(below.c_str(), "/"), ::testing::ExitedWithCode(11), "")
        << "no permission";
    EXPECT_FALSE(test::exists(below));
}

TEST_F(FindDirectoryTest, NotADirectory)
{
    test::write_file(fHome / "file", "");
    // "file" exists but is no directory, and "file/below" cannot be made beneath one. Both count
    // as not found, whichever value the last argument has.
    for (const char* leaf : {"file", "file/below"}) {
        SCOPED_TRACE(leaf);
        std::string xdg = fHome / leaf;
        ScopedEnv setXdg("XDG_CONFIG_HOME", xdg.c_str());
        BPath path("/untouched");
        EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_ENTRY_NOT_FOUND);
        EXPECT_EQ(path, "/untouched");
        EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_ENTRY_NOT_FOUND);
        EXPECT_EQ(path, "/untouched");
        EXPECT_EQ(test::read_file(fHome / "file"), "") << "left as it was";
    }
}

// Nothing may be remembered between calls: the answer changes when the variable does, and returns
// to the fixture's place once the inner block ends and restores it.
TEST_F(FindDirectoryTest, FollowsTheEnvironmentOfEachCall)
{
    BPath path;
    ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_EQ(path, fSettings.path().c_str());
    {
        ScopedEnv setXdg("XDG_CONFIG_HOME", fHome.path().c_str());
        ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_OK);
        EXPECT_EQ(path, fHome.path().c_str());
    }
    ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_EQ(path, fSettings.path().c_str());
}

TEST_F(FindDirectoryTest, BadArguments)
{
    BPath path;
    EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
    // An unknown constant must leave the path unset, as the last check shows.
    EXPECT_EQ(find_directory(static_cast<directory_which>(12345), &path), B_BAD_VALUE);
    EXPECT_EQ(path.Path(), nullptr);
}

} // namespace
