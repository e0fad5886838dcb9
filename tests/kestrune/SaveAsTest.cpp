// The save-as dialog: the name it takes, what it stores and what it does to the editor's menu,
// its modality, and how it ends.
#include <Window.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "KestruneFixture.h"

namespace {

using ktest::EditorState;
using ktest::in_quotes;
using ktest::kDialog;

// Holds its own double quotes, so it can be joined straight into an action line or an expected
// transcript line.
const std::string kDialogTitle = std::string("\"") + kDialog + "\"";
// Relative to settings(). Dialog and editors share this one file: the last test moves a dialog and
// finds the next editor there.
const std::string kPositionFile = "Ovelsted-Kestrune_winloc";

class SaveAs : public ktest::KestruneTest {
protected:
    // Opens the dialog from an editor holding text, with "New" marked.
    void open_dialog(const std::string& text)
    {
        // With a stored command marked, Save rewrites that command's file and no dialog comes.
        // Tests that call this in a loop therefore need "New" marked again each time.
        act("choose \"Kestrune\" \"Commands\" \"New\"");
        act("type \"Kestrune\" #1 " + in_quotes(text));
        act("press \"Kestrune\" \"Save\"");
        act("window " + kDialogTitle);
    }
    void save_as(const std::string& name)
    {
        // Returns without waiting for the dialog to end, so callers act "gone" before they read
        // files or the menu.
        act("type " + kDialogTitle + " #1 " + in_quotes(name));
        act("press " + kDialogTitle + " \"Save\"");
    }
};

TEST_F(SaveAs, AnEmptyNameBeepsAsksForOneAndKeepsTheDialog)
{
    mkdir(folder().c_str(), 0755);
    open_c_win();
    mark();
    open_dialog("echo text");
    // The name field starts empty and has the focus, whatever the editor holds. A search is used
    // because the actions of open_dialog are in this stretch of the transcript too.
    EXPECT_NE(since_mark().find("show " + kDialogTitle +
                                " (100,100)-(232,160)\n"
                                "  vgroup\n"
                                "    textfield \"\" = \"\" focus\n"
                                "    hgroup\n"
                                "      button \"Cancel\" minimax(-1, -1, 1000000, 1000000, 1)\n"
                                "      button \"Save\" default minimax(-1, -1, 1000000, "
                                "1000000, 1)\n"),
              std::string::npos)
        << since_mark();
    mark();
    act("press " + kDialogTitle + " \"Save\"");
    act("alert \"Ok\"");
    // Compared whole, so the beep must come before the alert and nothing else may be shown in
    // between.
    EXPECT_EQ(since_mark(), "> press " + kDialogTitle +
                                " \"Save\"\nbeep\nalert \"Please enter a filename!\\n\" [Ok]\n"
                                "> alert \"Ok\"\nanswer \"Ok\"\n");
    act("window " + kDialogTitle);
    EXPECT_TRUE(ktest::listing(folder()).empty());
    // Enter takes the same way as the default button "Save": the next action succeeds only if a
    // second alert is up.
    act("enter " + kDialogTitle);
    act("alert \"Ok\"");
    act("press " + kDialogTitle + " \"Cancel\"");
    act("gone " + kDialogTitle);
    EXPECT_TRUE(ktest::listing(folder()).empty());
}

TEST_F(SaveAs, ANameThatLeadsOutOfTheFolderIsRefusedAndNothingIsWrittenAnywhere)
{
    // The settings directory lies two levels down, so that a name climbing out of the command
    // folder would still land inside this test's own directory.
    std::string config = settings() + "/home/config";
    ASSERT_EQ(mkdir((settings() + "/home").c_str(), 0755), 0);
    // mkdir makes one level at a time, so "home" has to exist first.
    ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
    // Set before the editor is built. settings() and folder() keep naming the old root, which is
    // why the command folder below is spelled out from config.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    mkdir((config + "/Ovelsted-Kestrune").c_str(), 0755);
    BWindow* window = open_c_win();
    open_dialog("echo must not escape");
    // Taken with the dialog already open, so that only what the refused names do can make a
    // difference.
    std::vector<std::string> before = test::tree_of(settings());
    // From home/config/Ovelsted-Kestrune, "../../escape" would land at home/escape and "../escape"
    // at home/config/escape, both within the compared tree. "./x" would stay in the folder but is
    // refused for its slash; "." and ".." hold none and are refused by name.
    for (const char* name : {"../../escape", "../escape", "a/b", "sub/", "./x", ".", ".."}) {
        act("type " + kDialogTitle + " #1 " + in_quotes(name));
        mark();
        act("press " + kDialogTitle + " \"Save\"");
        act("alert \"Ok\"");
        EXPECT_EQ(since_mark(), "> press " + kDialogTitle +
                                    " \"Save\"\nbeep\nalert \"A command name can not hold a "
                                    "\\\"/\\\", nor be \\\".\\\" or \\\"..\\\".\\n\" [Ok]\n"
                                    "> alert \"Ok\"\nanswer \"Ok\"\n")
            << name;
        act("window " + kDialogTitle);
    }
    // Must come before Cancel, since a dialog that closes stores its position and so adds a file
    // to the tree.
    EXPECT_EQ(test::tree_of(settings()), before);
    EXPECT_EQ(state(window).items, (std::vector<std::string>{"New", "---"}));
    act("press " + kDialogTitle + " \"Cancel\"");
}

TEST_F(SaveAs, AnyOtherNameIsTakenAsTypedAndBecomesTheMarkedCommand)
{
    mkdir(folder().c_str(), 0755);
    BWindow* window = open_a_win();
    std::vector<std::string> items = {"New", "---"};
    // The escaped bytes are "ümläut" in UTF-8. Each hexadecimal escape ends by itself here because
    // the letter after it is no hexadecimal digit.
    for (const char* name : {" ", ".dot", "-dash", "two words", "\xC3\xBCml\xC3\xA4ut", "a\\b"}) {
        std::string text = std::string("echo ") + name;
        open_dialog(text);
        save_as(name);
        act("gone " + kDialogTitle);
        EXPECT_EQ(test::read_file(command_file(name)), text) << name;
        // New items go to the end in the order they were stored, not sorted: ".dot" stays ahead of
        // "-dash".
        items.push_back(name);
        EditorState after = state(window);
        EXPECT_EQ(after.items, items);
        // Positions count from 1 and include "New" and the separator, so the first name stored is
        // marked at 3.
        EXPECT_EQ(after.marked, static_cast<int>(items.size()));
        EXPECT_EQ(after.text, text);
    }
    // The new item is the current command: Save now rewrites its file without a dialog.
    act("type \"Kestrune\" #1 \"echo rewritten\"");
    act("press \"Kestrune\" \"Save\"");
    EXPECT_EQ(test::read_file(command_file("a\\b")), "echo rewritten");
    EXPECT_EQ(transcript().find("alert"), std::string::npos) << transcript();
}

TEST_F(SaveAs, ANameThatIsAlreadyAnItemReplacesTheFileKeepsTheOldInTheTrashAndLeavesTheMenu)
{
    // Gives the trash a directory of this test's own, which must be in place before a file is
    // replaced.
    test::IsolatedSettings data("XDG_DATA_HOME");
    put("ls", "ls -l former text");
    BWindow* window = open_c_win();
    // "ls" has both an item and a file. "New" has an item but no file, so storing it creates the
    // file without adding a second "New" to the menu.
    for (const char* name : {"ls", "New"}) {
        std::string text = std::string("echo stored as ") + name;
        open_dialog(text);
        save_as(name);
        act("gone " + kDialogTitle);
        EXPECT_EQ(test::read_file(command_file(name)), text);
        EditorState after = state(window);
        EXPECT_EQ(after.items, (std::vector<std::string>{"New", "---", "ls"})) << name;
        // Position 1 is "New", marked by open_dialog; unlike a new name, an existing one does not
        // become the current command.
        EXPECT_EQ(after.marked, 1) << "the marks do not change";
    }
    EXPECT_EQ(out(), "");
    // What a click replaced can be had back; a new name replaced nothing.
    EXPECT_EQ(test::read_file(data / "Trash/files/ls"), "ls -l former text");
    EXPECT_EQ(test::tree_of(data / "Trash/files"), std::vector<std::string>{"ls"});
}

TEST_F(SaveAs, StoresTheTextOfTheMomentOfSaveWhileTheEditorTakesNoInput)
{
    mkdir(folder().c_str(), 0755);
    BWindow* window = open_c_win();
    open_dialog("echo first");
    // Neither typing nor closing gets through to the editor, so the text cannot change between
    // opening the dialog and storing.
    for (const char* action : {"type \"Kestrune\" #1 \"echo second\"", "close \"Kestrune\""}) {
        EXPECT_NE(
            refused(action).find("takes no input while the window " + kDialogTitle + " is open"),
            std::string::npos)
            << action;
    }
    save_as("cmd");
    act("gone " + kDialogTitle);
    EXPECT_EQ(test::read_file(command_file("cmd")), "echo first");
    EditorState after = state(window);
    EXPECT_EQ(after.text, "echo first");
    EXPECT_EQ(after.items, (std::vector<std::string>{"New", "---", "cmd"}));
}

TEST_F(SaveAs, CancelAndTheCloseBoxStoreNothingButThePosition)
{
    mkdir(folder().c_str(), 0755);
    BWindow* window = open_c_win();
    struct Case {
        std::string action;
        const char* where;
        const char* stored;
    };
    // The second position differs from the first, so a close that stored nothing would leave
    // "(321,234)" behind and fail.
    for (const Case& c : {Case{"press " + kDialogTitle + " \"Cancel\"", "321 234", "(321,234)"},
                          Case{"close " + kDialogTitle, "17 450", "(17,450)"}}) {
        open_dialog("echo not stored");
        act("move " + kDialogTitle + " " + c.where);
        act(c.action);
        act("gone " + kDialogTitle);
        // Leaves just the editor and waits for the dialog's destructor as well, before the
        // position file is read.
        wait_for_windows(1);
        EXPECT_EQ(test::stored_position(settings() + "/" + kPositionFile), c.stored) << c.action;
        EXPECT_TRUE(ktest::listing(folder()).empty()) << c.action;
        EditorState after = state(window);
        EXPECT_EQ(after.items, (std::vector<std::string>{"New", "---"}));
        EXPECT_EQ(after.text, "echo not stored");
    }
}

TEST_F(SaveAs, AnEditorThatQuitsTakesItsDialogWithItAndTheNextEditorOpensThere)
{
    mkdir(folder().c_str(), 0755);
    BWindow* editor = open_c_win();
    open_dialog("echo never stored");
    act("move " + kDialogTitle + " -40 77");
    act("type " + kDialogTitle + " #1 \"never\"");
    // Posted directly because the display refuses to close an editor whose dialog is open.
    post(editor, 'quit');
    act("gone " + kDialogTitle);
    act("gone \"Kestrune\"");
    wait_for_windows(0);
    EXPECT_TRUE(ktest::listing(folder()).empty());
    // The dialog goes after its editor, so its position is the one kept.
    EXPECT_EQ(test::stored_position(settings() + "/" + kPositionFile), "(-40,77)");
    mark();
    open_a_win();
    // Position 0 means that showing the editor is the first thing written after the mark. The
    // pattern stops before the far corner, so the window's size is not pinned.
    EXPECT_EQ(since_mark().find("show \"Kestrune\" (-40,77)-("), 0u) << since_mark();
}

} // namespace
