// The command editor's own operations: Preview and Run on the borrowed selection, About, the
// quit code, and where it opens.
#include <File.h>
#include <Message.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "KestruneFixture.h"

namespace {

using ktest::EditorState;
using ktest::in_quotes;

// Lies directly in the settings directory, beside the command folder and not inside it.
const std::string kPositionFile = "Ovelsted-Kestrune_winloc";

using Editor = ktest::KestruneTest;

// With nothing typed, either button may only beep. The whole transcript since mark() is compared,
// so an alert after the beep would fail the test as well.
TEST_F(Editor, PreviewAndRunRefuseAnEmptyField)
{
    open_c_win();
    for (const char* button : {"Preview", "Run"}) {
        mark();
        act(std::string("press \"Kestrune\" \"") + button + "\"");
        EXPECT_EQ(since_mark(), std::string("> press \"Kestrune\" \"") + button + "\"\nbeep\n");
    }
}

TEST_F(Editor, PreviewAndRunExpandTheSelectionAsItIsWhenPressed)
{
    std::string out = settings() + "/ran";
    BWindow* window = open_c_win();
    // The window borrows the selection: what it holds when a button is pressed counts.
    ASSERT_TRUE(lock_if_open(window));
    // The second name is a file name that itself looks like a placeholder, with a backslash before
    // each dollar sign. It shows that text put in for one placeholder is not expanded a second
    // time.
    fFileNames = "\"one\" \"\\$\\$\\$foldername\\$\\$\\$\"";
    window->Unlock();
    // printf repeats its format for each argument, so each word the shell sees ends up in its own
    // pair of brackets: two names, two paths, the folder name and the folder path give six pairs.
    std::string command = "printf '<%s>' $$$filenamelist$$$ $$$filepathlist$$$ $$$foldername$$$ "
                          "$$$folderpath$$$ > " +
                          out;
    act("type \"Kestrune\" #1 " + in_quotes(command));
    mark();
    act("press \"Kestrune\" \"Preview\"");
    act("alert \"Ok\"");
    // The transcript escapes the alert's text, so a quote appears as \" and a backslash as \\. The
    // backslashes of the odd file name are still present at this stage.
    EXPECT_EQ(since_mark(),
              "> press \"Kestrune\" \"Preview\"\nalert \"This is how the command will look, if "
              "run:\\nprintf '<%s>' \\\"one\\\" \\\"\\\\$\\\\$\\\\$foldername\\\\$\\\\$\\\\$\\\" "
              "\\\"/x/a\\\" \\\"/x/b "
              "c\\\" \\\"x\\\" \\\"/x\\\" > " +
                  out + "\" [Ok]\n> alert \"Ok\"\nanswer \"Ok\"\n");
    act("press \"Kestrune\" \"Run\"");
    // The shell has now removed the backslashes, leaving the plain $$$foldername$$$. The file is
    // read with no wait, so the test counts on the command having finished when act() returns.
    EXPECT_EQ(test::read_file(out), "<one><$$$foldername$$$></x/a></x/b c><x></x>");
    EditorState after = state(window);
    EXPECT_EQ(after.text, command) << "the field keeps the text as typed";
    // Enter presses Run, the default button.
    ASSERT_EQ(unlink(out.c_str()), 0);
    act("enter \"Kestrune\"");
    EXPECT_TRUE(test::exists(out));
}

TEST_F(Editor, AboutQuitAndUnknownCodes)
{
    put("cmd", "echo stored");
    BWindow* window = open_c_win();
    mark();
    act("press \"Kestrune\" \"About\"");
    act("alert \"Oki\"");
    std::string shown = since_mark();
    // Position 0 pins the start of the alert and the next check pins its end; the wording between
    // them is left open.
    EXPECT_EQ(shown.find("> press \"Kestrune\" \"About\"\nalert \"Kestrune 001\\n\\n"), 0u)
        << shown;
    EXPECT_NE(shown.find("\" [Oki]\n> alert \"Oki\"\n"), std::string::npos) << shown;
    act("choose \"Kestrune\" \"Commands\" \"cmd\"");
    // The field now differs from the stored file, so both a reload by one of the codes below and a
    // save on quitting would show.
    act("type \"Kestrune\" #1 \"echo edited\"");
    mark();
    for (uint32 code : {uint32('xyzw'), uint32('canc'), uint32(B_REFS_RECEIVED)})
        post(window, code);
    act("window \"Kestrune\"");
    // state() waits for the program to settle before it reads, so the three posted codes have been
    // handled by then.
    EXPECT_EQ(state(window).text, "echo edited");
    act("send \"Kestrune\" 'quit'");
    act("gone \"Kestrune\"");
    // The posted codes leave no line here, and 'quit' hides the window without asking about the
    // edited text.
    EXPECT_EQ(since_mark(), "> window \"Kestrune\"\n> send \"Kestrune\" 'quit'\nhide \"Kestrune\"\n"
                            "> gone \"Kestrune\"\n");
    EXPECT_EQ(test::read_file(command_file("cmd")), "echo stored") << "quit does not save";
}

TEST_F(Editor, OpensWhereAKestruneWindowLastClosedOrAtItsInitialCorner)
{
    std::string file = settings() + "/" + kPositionFile;
    BMessage otherPoint;
    otherPoint.AddPoint("elsewhere", BPoint(300, 300));
    BMessage stored;
    stored.AddPoint("winloc", BPoint(-250, 60));
    // Gives the flattened bytes of a message as they would stand in a file. It checks with EXPECT
    // because ASSERT returns without a value, which a lambda returning a string does not allow.
    auto flat = [](const BMessage& message) {
        std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
        EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string contents; // of the position file; "-" for none
        const char* corner;
    };
    // The first four cases give no usable point and fall back to (100,100). "cut short" drops the
    // last three bytes of an otherwise valid message. The negative point is valid and is used
    // unchanged.
    const Case cases[] = {
        {"no file", "-", "(100,100)"},
        {"not a message", "winloc 1 2 garbage", "(100,100)"},
        {"no point winloc", flat(otherPoint), "(100,100)"},
        {"cut short", flat(stored).substr(0, flat(stored).size() - 3), "(100,100)"},
        {"negative point", flat(stored), "(-250,60)"},
    };
    for (const Case& c : cases) {
        if (c.contents != "-")
            test::write_file(file, c.contents);
        mark();
        open_a_win();
        // Position 0 means that showing the window is the first thing logged after mark(). The
        // text stops at "-(", so the window's size is not checked.
        EXPECT_EQ(since_mark().find(std::string("show \"Kestrune\" ") + c.corner + "-("), 0u)
            << c.what << "\n"
            << since_mark();
        // This corner differs from each starting corner above, so finding it in the file proves
        // that closing wrote it.
        act("move \"Kestrune\" 130 140");
        act("close \"Kestrune\"");
        // The file is read only after the window's destructor has finished.
        wait_for_windows(0);
        EXPECT_EQ(test::stored_position(file), "(130,140)") << c.what;
        // Each round must leave no file behind, or its position would carry over into the next
        // case.
        ASSERT_EQ(unlink(file.c_str()), 0);
    }
}

} // namespace
