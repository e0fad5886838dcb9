// Window position memory, on a window that is never shown.
#include <File.h>
#include <Message.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "window_position.h"

namespace {

class Position : public ::testing::Test {
protected:
    // A window made as the programs make theirs, destroyed by Quit before it ever runs.
    struct Window {
        Window() : window(new BWindow(BRect(100, 100, 400, 101), "w", B_TITLED_WINDOW, 0)) {}
        ~Window() { window->Quit(); }
        BWindow* window;
    };

    void store(const BMessage& message)
    {
        BFile file((fSettings / "Ovelsted-Test").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(message.Flatten(&file), B_OK);
    }

    test::IsolatedSettings fSettings;
};

TEST_F(Position, WhatIsWrittenIsReadBackIntoANewWindow)
{
    {
        Window first;
        first.window->MoveTo(-40, 310);
        write_winloc(first.window, "Ovelsted-Test");
    }
    BFile file((fSettings / "Ovelsted-Test").c_str(), B_READ_ONLY);
    BMessage stored;
    ASSERT_EQ(stored.Unflatten(&file), B_OK);
    EXPECT_EQ(stored.what, 0u);
    EXPECT_EQ(stored.CountNames(B_ANY_TYPE), 1);
    BPoint point;
    ASSERT_EQ(stored.FindPoint("winloc", &point), B_OK);
    EXPECT_EQ(point, BPoint(-40, 310));

    Window second;
    read_winloc(second.window, "Ovelsted-Test");
    EXPECT_EQ(second.window->Frame(), BRect(-40, 310, 260, 311)) << "moved, size kept";
}

TEST_F(Position, AnythingButAStoredPointLeavesTheWindowWhereItWas)
{
    BMessage otherName;
    otherName.AddPoint("where", BPoint(5, 5));
    BMessage otherType;
    otherType.AddInt32("winloc", 5);
    std::vector<std::function<void()>> files = {
        [] {},                       // no file at all
        [&] { store(BMessage(0)); }, // a message without the point
        [&] { store(otherName); },   // a point under another name
        [&] { store(otherType); },   // "winloc" of another type
        [&] { test::write_file(fSettings / "Ovelsted-Test", "not a message at all"); },
        [&] { test::write_file(fSettings / "Ovelsted-Test", ""); },
    };
    for (size_t i = 0; i < files.size(); i++) {
        unlink((fSettings / "Ovelsted-Test").c_str());
        files[i]();
        Window window;
        read_winloc(window.window, "Ovelsted-Test");
        EXPECT_EQ(window.window->Frame(), BRect(100, 100, 400, 101)) << "case " << i;
    }
    // The next write replaces whatever was there.
    Window window;
    write_winloc(window.window, "Ovelsted-Test");
    BFile file((fSettings / "Ovelsted-Test").c_str(), B_READ_ONLY);
    BMessage stored;
    ASSERT_EQ(stored.Unflatten(&file), B_OK);
    EXPECT_EQ(stored.CountNames(B_ANY_TYPE), 1);
}

TEST_F(Position, WithoutASettingsDirectoryNothingIsReadOrWritten)
{
    std::string missing = fSettings / "gone";
    setenv("XDG_CONFIG_HOME", missing.c_str(), 1);
    Window window;
    read_winloc(window.window, "Ovelsted-Test");
    EXPECT_EQ(window.window->Frame(), BRect(100, 100, 400, 101));
    write_winloc(window.window, "Ovelsted-Test");
    EXPECT_FALSE(test::exists(missing)) << "the settings directory is never created";
}

} // namespace
