// Window position memory, on a window that is never shown.
#include <File.h>
#include <Message.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "TestSupport.h"
#include "window_position.h"

namespace {

// Each test works on one settings file, reached directly through file_path() or through
// read_winloc and write_winloc. Googletest builds a new fixture for every test, so no stored
// position carries over from one to the next.
class Position : public ::testing::Test {
protected:
    // A window made as the programs make theirs, destroyed by Quit before it ever runs.
    struct Window {
        // This frame spans 300 by 1, and it is also the answer for "nothing was read". Expected
        // frames elsewhere follow from it: a stored (7,8) gives (7,8,307,9).
        Window() : window(new BWindow(BRect(100, 100, 400, 101), "w", B_TITLED_WINDOW, 0)) {}
        ~Window() { window->Quit(); }
        BWindow* window;
    };

    // The file is opened without B_ERASE_FILE, so a shorter message written over a longer file
    // would leave the old tail. Callers therefore start from a missing file.
    void store(const BMessage& message)
    {
        BFile file(file_path().c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(message.Flatten(&file), B_OK);
    }
    std::string file_path() const { return fSettings / "Ovelsted-Test"; }
    // Where a new window opens, given what the settings directory holds now.
    BRect opens_at()
    {
        // The window is new on every call, so a frame other than the default can only come from
        // the file. The frame is taken before the destructor quits the window.
        Window window;
        read_winloc(window.window, "Ovelsted-Test");
        return window.window->Frame();
    }
    static void write_at(const BPoint& where)
    {
        Window window;
        window.window->MoveTo(where);
        write_winloc(window.window, "Ovelsted-Test");
    }

    test::IsolatedSettings fSettings;
    test::Watchdog fWatchdog{std::chrono::seconds(60)};
};

TEST_F(Position, WhatIsWrittenIsReadBackIntoANewWindow)
{
    {
        Window first;
        first.window->MoveTo(-40, 310);
        write_winloc(first.window, "Ovelsted-Test");
    }
    // The file is unflattened here without read_winloc, which fixes the stored format itself. A
    // round trip alone would also pass if writer and reader changed the format together.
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
    // Only the corner moves: -40 + 300 = 260 and 310 + 1 = 311.
    EXPECT_EQ(second.window->Frame(), BRect(-40, 310, 260, 311)) << "moved, size kept";
}

TEST_F(Position, AnythingButAStoredPointLeavesTheWindowWhereItWas)
{
    BMessage otherName;
    otherName.AddPoint("where", BPoint(5, 5));
    BMessage otherType;
    otherType.AddInt32("winloc", 5);
    // The lambdas hold the messages by reference and run only in the loop below, so both messages
    // must outlive this list.
    std::vector<std::function<void()>> files = {
        [] {},                       // no file at all
        [&] { store(BMessage(0)); }, // a message without the point
        [&] { store(otherName); },   // a point under another name
        [&] { store(otherType); },   // "winloc" of another type
        [&] { test::write_file(fSettings / "Ovelsted-Test", "not a message at all"); },
        [&] { test::write_file(fSettings / "Ovelsted-Test", ""); },
    };
    for (size_t i = 0; i < files.size(); i++) {
        // Every case starts without a file; the first one depends on that, and the others would
        // otherwise write over what the previous case left.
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

TEST_F(Position, AFileTooLargeForAPositionIsDamagedAndNotRead)
{
    // Well formed, and holding a point, but far larger than any position message.
    BMessage large;
    // The point is valid and comes before the padding, so a reader that ignored the size would
    // move the window to (7,8) and fail the check.
    large.AddPoint("winloc", BPoint(7, 8));
    large.AddString("padding", std::string(100 * 1024, 'p').c_str());
    store(large);
    EXPECT_EQ(opens_at(), BRect(100, 100, 400, 101));
    // Just within the bound, the point counts.
    BMessage fits;
    fits.AddPoint("winloc", BPoint(7, 8));
    fits.AddString("padding", std::string(60 * 1024, 'p').c_str());
    // Without this the file would keep its length of over 100 KB, and the smaller message would be
    // refused as well.
    unlink(file_path().c_str());
    store(fits);
    EXPECT_EQ(opens_at(), BRect(7, 8, 307, 9));
}

TEST_F(Position, SpecialFilesCountAsNoFileAndAreNeitherWaitedForNorWrittenThrough)
{
    std::string elsewhere = fSettings / "elsewhere";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> check; // after a window has been closed
    };
    // Each case puts something other than a regular file at the settings path, then reads, writes
    // and checks what remains. The FIFO and the directory must survive the write, while the link
    // gives way to a regular file. Opening a FIFO for reading normally blocks until a writer
    // appears, so a plain open would hang here.
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(file_path().c_str(), 0600), 0); },
         [&] {
             // lstat describes the entry itself and doesn't follow a link, so it shows what now
             // stands at the path.
             struct stat st {};
             ASSERT_EQ(lstat(file_path().c_str(), &st), 0);
             EXPECT_TRUE(S_ISFIFO(st.st_mode));
         }},
        {"directory", [&] { ASSERT_EQ(mkdir(file_path().c_str(), 0700), 0); },
         [&] { EXPECT_TRUE(test::exists(file_path() + "/.")); }},
        {"link to a file elsewhere",
         [&] {
             test::write_file(elsewhere, "not a position");
             ASSERT_EQ(symlink(elsewhere.c_str(), file_path().c_str()), 0);
         },
         [&] {
             EXPECT_EQ(test::read_file(elsewhere), "not a position") << "not written through";
             struct stat st {};
             ASSERT_EQ(lstat(file_path().c_str(), &st), 0);
             EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself is replaced";
             EXPECT_EQ(test::stored_position(file_path()), "(30,40)");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(opens_at(), BRect(100, 100, 400, 101));
        write_at(BPoint(30, 40));
        c.check();
        std::filesystem::remove_all(file_path());
        unlink(elsewhere.c_str());
    }
}

TEST_F(Position, AReaderFindsTheOldPositionOrTheNewNeverNone)
{
    // A position is stored before the thread starts, so from then on there is no moment at which a
    // missing file would be a valid result.
    write_at(BPoint(10, 10));
    const BRect old(10, 10, 310, 11);
    const BRect updated(20, 20, 320, 21);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < 400; i++)
            write_at(i % 2 ? BPoint(10, 10) : BPoint(20, 20));
        writing = false;
    });
    // Any frame but the two written counts as torn, including the default (100,100,400,101) that a
    // missing or half-written file would give. The loop makes at least 100 reads even if the
    // writer finishes first.
    int reads = 0;
    int torn = 0;
    while (writing || reads < 100) {
        BRect seen = opens_at();
        torn += seen != old && seen != updated;
        reads++;
    }
    // The directory is listed only after the join, when no write can still be under way.
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(test::tree_of(fSettings.path()), std::vector<std::string>{"Ovelsted-Test"})
        << "nothing else is left behind";
}

TEST_F(Position, AFullDiskKeepsTheStoredPosition)
{
    test::SmallFileSystem disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    setenv("XDG_CONFIG_HOME", disk.path().c_str(), 1);
    write_at(BPoint(15, 25));
    // The bytes are saved before the disk is filled, so the failed write can be compared with
    // exactly what stood there. The listing below also shows that it left no partial file beside
    // the old one.
    std::string stored = test::read_file(disk / "Ovelsted-Test");
    ASSERT_GT(disk.fill(), 0u);
    write_at(BPoint(99, 99));
    EXPECT_EQ(test::read_file(disk / "Ovelsted-Test"), stored) << "byte for byte";
    EXPECT_EQ(opens_at(), BRect(15, 25, 315, 26));
    EXPECT_EQ(test::tree_of(disk.path()), (std::vector<std::string>{"Ovelsted-Test", "filler"}));
}

TEST_F(Position, ASettingsDirectoryIsMadeWhenMissingAndNothingHappensWithoutOne)
{
    // Missing, with its parent: made for the position.
    std::string missing = fSettings / "new/settings";
    // Both "new" and "new/settings" are absent, so the write has to create two levels. The read
    // before it must cope with the missing directory and leave the window at its default frame.
    setenv("XDG_CONFIG_HOME", missing.c_str(), 1);
    EXPECT_EQ(opens_at(), BRect(100, 100, 400, 101));
    write_at(BPoint(5, 6));
    EXPECT_EQ(test::stored_position(missing + "/Ovelsted-Test"), "(5,6)");

    // A file where the directory belongs cannot become one: nothing is read or written.
    std::string blocked = fSettings / "blocked";
    test::write_file(blocked, "in the way");
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    EXPECT_EQ(opens_at(), BRect(100, 100, 400, 101));
    write_at(BPoint(5, 6));
    EXPECT_EQ(test::read_file(blocked), "in the way");
}

} // namespace
