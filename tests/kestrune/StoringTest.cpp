// Storing commands where the file system is not on the editor's side: a full disk, and entries
// at a command's name that are no command file (a FIFO, a folder, a link out of the folder).
#include <Window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "KestruneFixture.h"

namespace {

using ktest::in_quotes;
using ktest::kDialog;

// The title already in quotes, ready to be joined into an action or into an expected transcript
// line.
const std::string kDialogTitle = std::string("\"") + kDialog + "\"";

using Storing = ktest::KestruneTest;

// Builds the transcript of one alert whose only button is "Strange": the alert itself, the echoed
// action that answers it, then the answer. A test must therefore have run that action before it
// compares. Line breaks in the text are written as a backslash and an n, since the transcript
// keeps an alert on one line.
std::string strange(const std::string& text)
{
    return "alert \"" + text + "\" [Strange]\n> alert \"Strange\"\nanswer \"Strange\"\n";
}

TEST_F(Storing, AFullDiskKeepsTheStoredCommandAndLeavesNoNewOne)
{
    test::SmallFileSystem disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason();
    // Must come before the window opens, so that the editor works on the small disk. The last line
    // of the test points the variable back at the usual settings.
    setenv("XDG_CONFIG_HOME", disk.path().c_str(), 1);
    std::string commands = disk / ktest::kCommandFolder;
    ASSERT_EQ(mkdir(commands.c_str(), 0755), 0);
    // "echo " and 20 * 1024 letters make 20485 bytes, about five times the 4096 handed to fill()
    // below, so a write can begin but not finish. The new text has the same length, so only
    // comparing the contents tells which one is stored.
    const std::string old = "echo " + std::string(20 * 1024, 'o');
    test::write_file(commands + "/cmd", old);
    BWindow* window = open_c_win();
    act("choose \"Kestrune\" \"Commands\" \"cmd\"");
    // Room for the first part of the new text only.
    ASSERT_GT(disk.fill(4096), 0u);
    // Taken after the disk was filled, so that whatever fill() left there is in both lists.
    const std::vector<std::string> before = test::tree_of(disk.path());

    act("type \"Kestrune\" #1 " + in_quotes("echo " + std::string(20 * 1024, 'n')));
    // Marking just before the press limits the comparison to this one save. The alert has to be
    // answered before the transcript is read, because the answer is part of the expected text.
    mark();
    act("press \"Kestrune\" \"Save\"");
    act("alert \"Strange\"");
    EXPECT_EQ(since_mark(), "> press \"Kestrune\" \"Save\"\n" +
                                strange("Could not write to settings of 'cmd' (cmd).\\nChanges to "
                                        "this command will not be saved."));
    EXPECT_EQ(test::read_file(commands + "/cmd"), old) << "byte for byte";

    // With "New" chosen, Save asks for a name in the dialog instead of storing to 'cmd'.
    act("choose \"Kestrune\" \"Commands\" \"New\"");
    act("type \"Kestrune\" #1 " + in_quotes("echo " + std::string(20 * 1024, 'f')));
    act("press \"Kestrune\" \"Save\"");
    act("type " + kDialogTitle + " #1 \"fresh\"");
    mark();
    act("press " + kDialogTitle + " \"Save\"");
    act("alert \"Strange\"");
    EXPECT_EQ(since_mark(), "> press " + kDialogTitle + " \"Save\"\n" +
                                strange("Could not write to settings of 'fresh' (fresh).\\nChanges "
                                        "to this command will not be saved."));
    // The failed store leaves the dialog open for another name, and the menu must not list a
    // command that has no file.
    act("window " + kDialogTitle);
    EXPECT_EQ(state(window).items, (std::vector<std::string>{"New", "---", "cmd"}));
    act("press " + kDialogTitle + " \"Cancel\"");
    act("close \"Kestrune\"");
    wait_for_windows(0);

    // One diagnostic for each of the two refused saves, in order.
    EXPECT_EQ(out(), "file.Write()B_DEVICE_FULL \nfile.Write()B_DEVICE_FULL \n");
    // Nothing half written is anywhere; only the windows' small position found room.
    std::vector<std::string> after = test::tree_of(disk.path());
    std::erase(after, "Ovelsted-Kestrune_winloc");
    EXPECT_EQ(after, before);
    setenv("XDG_CONFIG_HOME", settings().c_str(), 1);
}

// What stands at the name of a listed command when the editor stores to it, and what becomes
// of it.
struct Intruder {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* what;
    // Called when nothing stands at `at` any more and the file at `outside` already exists.
    std::function<void(const std::string& at, const std::string& outside)> make;
    // An empty string still means refused, only without a status; the tests compare with null, not
    // with emptiness.
    const char* refused; // the diagnostic's status when the store is refused; null: it succeeds
};

class AtACommandsName : public Storing, public ::testing::WithParamInterface<Intruder> {
protected:
    // Puts the intruder in place of the command file, with a file outside the folder.
    void intrude()
    {
        // Also fine when there is no such entry, as in the save-as test, which never stores 'cmd'
        // first.
        std::filesystem::remove_all(command_file("cmd"));
        test::write_file(fOutside, "echo outside");
        GetParam().make(command_file("cmd"), fOutside);
    }
    // The store did what it should: refused, the intruder left alone; or done, with the entry
    // now a command file of its own and the outside file untouched.
    void check_stored(const std::string& text)
    {
        struct stat st {};
        // Looks at the entry itself. Following links would let a link still pointing at the
        // outside file pass as a regular file.
        ASSERT_EQ(lstat(command_file("cmd").c_str(), &st), 0);
        if (GetParam().refused != nullptr) {
            EXPECT_FALSE(S_ISREG(st.st_mode));
        } else {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(test::read_file(command_file("cmd")), text);
        }
        EXPECT_EQ(test::read_file(fOutside), "echo outside") << "never written through";
        // Catches a leftover temporary file as well as a missing entry.
        EXPECT_EQ(ktest::listing(folder()), std::vector<std::string>{"cmd"}) << "nothing else";
    }

    // Lies beside the command folder, not in it, so it never shows up in the folder's listing.
    std::string fOutside = settings() + "/outside";
};

TEST_P(AtACommandsName, SaveReplacesALinkAndRefusesWhatIsNoFileWithoutWaiting)
{
    const Intruder& intruder = GetParam();
    put("cmd", "echo old");
    open_c_win();
    act("choose \"Kestrune\" \"Commands\" \"cmd\"");
    // Only now, after the window has loaded the command: Save then goes straight to the known
    // name, with no dialog. A plain open of a FIFO for writing waits until someone reads, so a
    // store that did that would hang here.
    intrude();
    act("type \"Kestrune\" #1 \"echo saved\"");
    mark();
    act("press \"Kestrune\" \"Save\"");
    if (intruder.refused != nullptr) {
        act("alert \"Strange\"");
        EXPECT_EQ(since_mark(), "> press \"Kestrune\" \"Save\"\n" +
                                    strange("Could not open file to write settings of 'cmd' "
                                            "(cmd).\\nChanges to this command will not be saved."));
        // The label comes first and the status follows it directly: the FIFO adds "B_FILE_ERROR
        // \n", the folder adds nothing.
        EXPECT_EQ(out(),
                  std::string("file.SetTo(file_path.Path(), B_WRITE_ONLY)") + intruder.refused);
    } else {
        // A successful save is silent: the transcript holds just the press.
        EXPECT_EQ(since_mark(), "> press \"Kestrune\" \"Save\"\n");
        EXPECT_EQ(out(), "");
    }
    check_stored("echo saved");
}

TEST_P(AtACommandsName, SaveAsReplacesALinkAndRefusesWhatIsNoFileWithoutWaiting)
{
    const Intruder& intruder = GetParam();
    // The intruder needs the folder to exist, and here no command was put there beforehand.
    mkdir(folder().c_str(), 0755);
    intrude();
    BWindow* window = open_a_win();
    act("type \"Kestrune\" #1 \"echo saved as\"");
    act("press \"Kestrune\" \"Save\"");
    act("type " + kDialogTitle + " #1 \"cmd\"");
    mark();
    act("press " + kDialogTitle + " \"Save\"");
    if (intruder.refused != nullptr) {
        act("alert \"Strange\"");
        EXPECT_EQ(since_mark(),
                  "> press " + kDialogTitle + " \"Save\"\n" +
                      strange("Could not create file to write settings of command 'cmd' "
                              "(cmd).\\nChanges to this command will not be saved."));
        // A refusal keeps the dialog open, so it has to be cancelled; a success closes it by
        // itself. Either way it must be gone before the stored entry is checked.
        act("press " + kDialogTitle + " \"Cancel\"");
        EXPECT_EQ(state(window).items, (std::vector<std::string>{"New", "---"}));
    } else {
        act("gone " + kDialogTitle);
        EXPECT_EQ(state(window).items, (std::vector<std::string>{"New", "---", "cmd"}));
    }
    act("gone " + kDialogTitle);
    check_stored("echo saved as");
}

TEST_P(AtACommandsName, LoadReadsThroughALinkAndFindsNoCommandInWhatIsNoFile)
{
    const Intruder& intruder = GetParam();
    put("cmd", "echo old");
    BWindow* window = open_c_win();
    // Swapped after the window opened, so the menu still lists 'cmd' and choosing it meets the
    // intruder. Opening a FIFO for reading can wait just as long, for a writer.
    intrude();
    mark();
    act("choose \"Kestrune\" \"Commands\" \"cmd\"");
    if (intruder.refused != nullptr) {
        act("alert \"Strange\"");
        EXPECT_NE(since_mark().find(strange("Can't read the settings of 'cmd' (cmd).\\nThis "
                                            "command will not be available.")),
                  std::string::npos)
            << since_mark();
        EXPECT_EQ(out(),
                  std::string("file.SetTo(file_path.Path(), B_READ_ONLY)") + intruder.refused);
        // A command that can't be read is dropped from the menu.
        EXPECT_EQ(state(window).items, (std::vector<std::string>{"New", "---"}));
    } else {
        // Loading follows the link, whereas saving replaces it.
        EXPECT_EQ(state(window).text, "echo outside");
    }
}

// Each test above runs once for each intruder, named after its `what`.
INSTANTIATE_TEST_SUITE_P(
    Storing, AtACommandsName,
    ::testing::Values(Intruder{"FIFO",
                               [](const std::string& at, const std::string&) {
                                   // The owner may read and write it, so a refusal comes from the
                                   // kind of entry, not from its permissions.
                                   ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
                               },
                               "B_FILE_ERROR \n"},
                      // No status the windows know: the label stands alone.
                      Intruder{"Folder",
                               [](const std::string& at, const std::string&) {
                                   ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
                               },
                               ""},
                      Intruder{"LinkOutOfTheFolder",
                               [](const std::string& at, const std::string& outside) {
                                   ASSERT_EQ(symlink(outside.c_str(), at.c_str()), 0);
                               },
                               nullptr}),
    [](const auto& tested) { return std::string(tested.param.what); });

} // namespace
