// The real programs where the file system works against them: things that are no file where a
// window position file belongs, a settings directory that cannot be one, and a disk too full
// for Solvane's command. Nothing may wait for good: each run has the scripted user's timeout.
#include <Message.h>
#include <Node.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "Journey.h"

namespace {

using test::Journey;

struct Program {
    const char* name;
    const char* title;        // of its window
    const char* positionFile; // in the settings directory
};

const Program kPrograms[] = {
    {"Kestrune", "Kestrune", "Ovelsted-Kestrune_winloc"},
    {"Solvane", "Solvane", "Ovelsted-Solvane"},
};

// A well-formed position message far larger than any: its point must not count.
std::string oversized_position()
{
    BMessage message;
    message.AddPoint("winloc", BPoint(333, 444));
    message.AddString("padding", std::string(1024 * 1024, 'p').c_str());
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    return bytes;
}

TEST(Faults, WhatIsNoPositionFileIsNoPositionAndIsNeitherWaitedForNorReplaced)
{
    test::Watchdog watchdog(std::chrono::seconds(100));
    struct Kind {
        const char* what;
        std::function<void(const std::string&)> make;
        std::function<bool(const std::string&)> unchanged;
    };
    auto is = [](mode_t type) {
        return [type](const std::string& path) {
            struct stat st {};
            return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
        };
    };
    const std::string large = oversized_position();
    const Kind kinds[] = {
        {"FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
         is(S_IFIFO)},
        {"folder", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0); },
         is(S_IFDIR)},
        // Read at once it would be applied; it is damaged and replaced at the next close.
        {"oversized", [&](const std::string& at) { test::write_file(at, large); },
         [](const std::string& at) { return test::stored_position(at) == "(100,100)"; }},
    };
    for (const Program& program : kPrograms) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(program.name) + ", " + kind.what);
            Journey journey;
            std::string image = program.name == std::string("Solvane")
                                    ? test::copy_with_attributes(test::program("Solvane"),
                                                                 journey.folder() + "/Solvane")
                                    : test::program("Kestrune");
            std::string at = journey.settings() + "/" + program.positionFile;
            kind.make(at);
            std::string window = std::string("\"") + program.title + "\"";
            test::ProcessResult result =
                journey.run({image}, {"window " + window, "close " + window}, {}, "10");
            EXPECT_EQ(result.status, 0) << result.err << journey.transcript;
            EXPECT_EQ(journey.transcript.find("show " + window + " (100,100)-("), 0u)
                << journey.transcript;
            EXPECT_TRUE(kind.unchanged(at));
        }
    }
}

TEST(Faults, APositionFileThatBecomesAFIFOWhileTheEditorIsOpenHoldsNothingUp)
{
    test::Watchdog watchdog(std::chrono::seconds(60));
    Journey journey;
    std::string at = journey.settings() + "/Ovelsted-Kestrune_winloc";
    // The editor's own Run makes the FIFO while the editor is open; closing it must then not
    // wait for a reader, and the add-on call returns.
    mkdir((journey.settings() + "/Ovelsted-Kestrune").c_str(), 0755);
    test::write_file(journey.settings() + "/Ovelsted-Kestrune/make", "mkfifo '" + at + "'");
    test::ProcessResult result =
        journey.run({test::program("run-addon"), test::program("Kestrune")},
                    {"menu \"Edit\xE2\x80\xA6\"", "choose \"Kestrune\" \"Commands\" \"make\"",
                     "press \"Kestrune\" \"Run\"", "close \"Kestrune\""},
                    {}, "10");
    EXPECT_EQ(result.status, 0) << result.err << journey.transcript;
    struct stat st {};
    ASSERT_EQ(lstat(at.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it is";
}

TEST(Faults, WithoutRoomForItsCommandSolvaneKeepsTheOldOneAndSaysSo)
{
    // Room for the image, and little for attribute values.
    test::SmallFileSystem disk(16 * 1024 * 1024, 64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    Journey journey;
    std::string image = test::copy_with_attributes(test::program("Solvane"), disk / "Solvane");
    test::store_command(image, "echo old");
    disk.fill_attributes();
    std::string longer = "echo " + std::string(3000, 'n');
    test::ProcessResult result =
        journey.run({image}, {"type \"Solvane\" #1 \"" + longer + "\"",
                              "press \"Solvane\" \"Save\"", "alert \"Ok\""});
    EXPECT_EQ(result.status, 0) << result.err << journey.transcript;
    EXPECT_NE(journey.transcript.find("alert \"It seems like Solvane couldn't save properly. You "
                                      "might want to double-check that.\" [Ok]"),
              std::string::npos)
        << journey.transcript;
    EXPECT_EQ(result.out, "get_command()\nError writing command-attribute to add-on\n"
                          "written_bytes != command.Length()B_DEVICE_FULL \n");
    BNode node(image.c_str());
    char value[64] = {};
    EXPECT_EQ(node.ReadAttr("sv:command", 'CSTR', 0, value, sizeof value), 8);
    EXPECT_STREQ(value, "echo old") << "the stored command is kept whole";

    result = journey.run({test::program("run-addon"), image}, {});
    EXPECT_EQ(result.out, "old\n");
}

} // namespace
