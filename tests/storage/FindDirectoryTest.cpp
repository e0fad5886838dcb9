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

std::string passwd_home()
{
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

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
    auto expand = [&](const char* value) -> std::string {
        std::string text = value;
        if (text.rfind("<home>", 0) == 0)
            text.replace(0, 6, home);
        return text;
    };
    for (const Case& row : table) {
        SCOPED_TRACE(row.what);
        std::string xdg = row.xdg ? expand(row.xdg) : "";
        std::string homeValue = row.home ? expand(row.home) : "";
        ScopedEnv setXdg("XDG_CONFIG_HOME", row.xdg ? xdg.c_str() : nullptr);
        ScopedEnv setHome("HOME", row.home ? homeValue.c_str() : nullptr);
        BPath path;
        status_t status = find_directory(B_COMMON_SETTINGS_DIRECTORY, &path);
        // The passwd home's .config is not this test's to make; only check it when present.
        if (row.expected.rfind(home, 0) != 0 && !is_directory(row.expected)) {
            EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
            continue;
        }
        ASSERT_EQ(status, B_OK);
        EXPECT_EQ(std::string(path.Path()), row.expected);
        BPath user;
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &user), B_OK);
        EXPECT_EQ(user, path);
    }
}

TEST_F(FindDirectoryTest, MissingDirectoryIsMadeOnlyWhenAsked)
{
    std::string missing = fHome / "a/b/settings";
    ScopedEnv setXdg("XDG_CONFIG_HOME", missing.c_str());
    BPath path("/untouched");
    EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(path, "/untouched");
    EXPECT_FALSE(test::exists(fHome / "a"));

    EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_OK);
    EXPECT_EQ(path, missing.c_str());
    EXPECT_TRUE(is_directory(missing));
}

TEST_F(FindDirectoryTest, NotADirectory)
{
    test::write_file(fHome / "file", "");
    for (const char* leaf : {"file", "file/below"}) {
        SCOPED_TRACE(leaf);
        std::string xdg = fHome / leaf;
        ScopedEnv setXdg("XDG_CONFIG_HOME", xdg.c_str());
        BPath path("/untouched");
        EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_ENTRY_NOT_FOUND);
        EXPECT_EQ(path, "/untouched");
        EXPECT_NE(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_OK);
        EXPECT_EQ(path, "/untouched");
    }
}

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
    EXPECT_EQ(find_directory(static_cast<directory_which>(12345), &path), B_BAD_VALUE);
    EXPECT_EQ(path.Path(), nullptr);
}

} // namespace
