// The command folder as the editor windows see it: finding or making it, listing it, and
// loading, storing and deleting command files.
#include <Window.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "KestruneFixture.h"

namespace {

using ktest::EditorState;
using ktest::kDialog;
using ktest::KestruneTest;

// kDialog ends in spaces that belong to the title, so the name is quoted here once and spliced
// into script lines as a single argument. Reading it from this initialiser is fine because a char
// array set from a literal is filled before dynamic initialisation starts.
const std::string kDialogTitle = std::string("\"") + kDialog + "\"";

// The items of a fresh editor: "New", the separator, then the given command names.
std::vector<std::string> menu_of(const std::vector<std::string>& names)
{
    // EditorState::marked counts from 1 and counts the separator too, so "New" is 1 and the first
    // command is 3.
    std::vector<std::string> items = {"New", "---"};
    items.insert(items.end(), names.begin(), names.end());
    return items;
}

using CommandLibrary = KestruneTest;

// The expected order is by byte value: '.' sorts before 'l', and 'l' before 't'. The other entries
// are made with ASSERT, because a missing one would let the list pass without proving anything.
TEST_F(CommandLibrary, OnlyRegularFilesAreListedInNameOrderDotFilesIncluded)
{
    put("ls", "ls -l");
    put(".hidden", "echo hidden");
    put("two words", "echo two");
    ASSERT_EQ(mkdir(command_file("subfolder").c_str(), 0755), 0);
    // The target is a regular file that is itself listed, so leaving the link out shows that the
    // entry is judged and not what it points to.
    ASSERT_EQ(symlink(command_file("ls").c_str(), command_file("link to ls").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", command_file("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(command_file("pipe").c_str(), 0644), 0);

    BWindow* window = open_c_win();
    EditorState shown = state(window);
    EXPECT_EQ(shown.items, menu_of({".hidden", "ls", "two words"}));
    EXPECT_EQ(shown.marked, 1) << "\"New\" is marked";
    EXPECT_EQ(shown.text, "");
    EXPECT_EQ(transcript().find("alert"), std::string::npos) << transcript();
    EXPECT_EQ(out(), "") << "an existing folder is found silently";
}

// NoSettingsDirectory: one that cannot be made, since a file is in its place.
enum class Folder { Missing, SettingsMissing, FileInTheWay, NoSettingsDirectory };

// One row of the suite: which window does the lookup, and what it finds where the folder should
// be.
struct FolderCase {
    bool application; // a_win, else c_win
    Folder folder;
};

class FolderLocation : public KestruneTest, public ::testing::WithParamInterface<FolderCase> {};

// Each case builds up the exact text that one folder lookup prints. The window's own lookup is
// checked against it first; then, where no folder could be had, the Save dialog's lookup is
// checked against the same text.
TEST_P(FolderLocation, IsFoundMadeOrReportedAndTheWindowGoesOn)
{
    const FolderCase& c = GetParam();
    // A path that will hold a regular file. With XDG_CONFIG_HOME pointing at it, no directory can
    // be made there or below it.
    std::string blocked = settings() + "/not a directory";
    std::string fresh = settings() + "/fresh/config";
    std::string made = folder();
    if (c.folder == Folder::FileInTheWay)
        test::write_file(folder(), "in the way");
    if (c.folder == Folder::NoSettingsDirectory) {
        test::write_file(blocked, "");
        setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    }
    // Neither level of fresh exists yet, so two parents have to be made before the command folder.
    // The variable is set before the window is opened, because the lookup happens while the window
    // is built.
    if (c.folder == Folder::SettingsMissing) {
        // A fresh account: the settings directory, and the folder in it, are made.
        setenv("XDG_CONFIG_HOME", fresh.c_str(), 1);
        made = fresh + "/" + ktest::kCommandFolder;
    }
    std::vector<std::string> answers;
    // The alert comes up inside the window's constructor and holds it there, so the answer has to
    // be handed to open_a_win or open_c_win and cannot follow as an act() afterwards.
    if (c.folder == Folder::NoSettingsDirectory)
        answers = {"alert \"Oh shit\""};
    BWindow* window = c.application ? open_a_win(answers) : open_c_win(answers);

    // What one lookup of the folder prints, and the creation's own line, which only a_win adds.
    std::string located, created;
    switch (c.folder) {
    case Folder::Missing:
    case Folder::SettingsMissing:
        located = "my_settings_dir.SetTo(path.Path()B_ENTRY_NOT_FOUND \n"
                  "Oops! No Kestrune settings folder. Creating...\n";
        created = "settings_dir.CreateDirectory(path.Path(), &my_settings_dir))B_OK \n";
        break;
    case Folder::FileInTheWay:
        // The folder's failure is no status the windows know: the next line continues it.
        located = "my_settings_dir.SetTo(path.Path()"
                  "Oops! No Kestrune settings folder. Creating...\n";
        created = "settings_dir.CreateDirectory(path.Path(), &my_settings_dir))B_FILE_EXISTS \n";
        break;
    case Folder::NoSettingsDirectory:
        located = "file_directory(B_COMMON_SETTINGS_DIRECTORY...)B_ENTRY_NOT_FOUND \n";
        break;
    }
    // For Missing, c_win prints the two lines of located and a_win adds the B_OK line as a third.
    // Without a settings directory created stays empty, so both windows print the same.
    std::string printed = located + (c.application ? created : "");
    EXPECT_EQ(out(), printed);
    bool alerted = transcript().find(ktest::kFolderAlert) != std::string::npos;
    EXPECT_EQ(alerted, c.folder == Folder::NoSettingsDirectory) << transcript();
    EXPECT_EQ(state(window).items, menu_of({}));
    if (c.folder == Folder::Missing || c.folder == Folder::SettingsMissing) {
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_TRUE(ktest::listing(made).empty());
        // Here fresh is checked, the parent of the command folder. The mask 07777 drops the file
        // type but keeps the set-id and sticky bits, so 0755 and 02700 would both fail.
        if (c.folder == Folder::SettingsMissing) {
            ASSERT_EQ(stat(fresh.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u) << "the settings are the user's alone";
        }
        return;
    }

    // Without a folder a new command cannot be stored: the dialog opens (after the folder
    // alert, when there is no settings directory) and refuses every name.
    std::vector<std::string> before = test::tree_of(settings());
    act("type \"Kestrune\" #1 \"echo kept\"");
    // The mark is set before the press, so the text compared below begins with the echoed ">
    // press" line.
    mark();
    act("press \"Kestrune\" \"Save\"");
    if (c.folder == Folder::NoSettingsDirectory) {
        act("alert \"Oh shit\"");
        // A find() result of 0 means that the text since the mark starts with this sequence.
        // Whatever the dialog adds after it is left open.
        EXPECT_EQ(since_mark().find(std::string("> press \"Kestrune\" \"Save\"\n") +
                                    ktest::kFolderAlert + "> alert \"Oh shit\"\n"),
                  0u)
            << "the alert comes before the dialog\n"
            << since_mark();
    }
    act("type " + kDialogTitle + " #1 \"x\"");
    mark();
    act("press " + kDialogTitle + " \"Save\"");
    act("alert \"Strange\"");
    EXPECT_EQ(since_mark(), "> press " + kDialogTitle +
                                " \"Save\"\nalert \"Could not create file to write settings of "
                                "command 'x' (x).\\nChanges to this command will not be saved.\" "
                                "[Strange]\n> alert \"Strange\"\nanswer \"Strange\"\n");
    // The refused name leaves the dialog open, and the Cancel below needs it. out() keeps
    // everything printed since the test began, so the expected text starts with printed again. The
    // second located comes from the dialog's own lookup, and B_NO_INIT from creating a file in a
    // directory object that was never set.
    act("window " + kDialogTitle);
    // The dialog looks for the folder itself, and never announces a creation.
    EXPECT_EQ(out(), printed + (c.application ? "window::MessageReceived()\n" : "") + located +
                         "my_settings_dir.CreateFile(command_name.String(), &file)B_NO_INIT \n");
    act("press " + kDialogTitle + " \"Cancel\"");
    act("gone " + kDialogTitle);
    EXPECT_EQ(state(window).items, menu_of({}));
    if (c.folder == Folder::FileInTheWay) {
        EXPECT_EQ(test::read_file(folder()), "in the way");
    }
    // The dialog has to be out of the window registry before the tree is read, or a file it writes
    // on its way out could appear after the comparison.
    wait_for_windows(1);
    std::vector<std::string> after = test::tree_of(settings());
    // The dialog's position is the only thing written, where there is a settings directory.
    after.erase(std::remove(after.begin(), after.end(), "Ovelsted-Kestrune_winloc"), after.end());
    EXPECT_EQ(after, before);
}

// The enum value is the index into kFolders, so the strings must keep the order of Folder, and a
// new enumerator needs a string here or the read goes past the end. FolderCase{true,
// Folder::FileInTheWay} has index 2 and becomes "a_win_FileInTheWay".
std::string case_name(const ::testing::TestParamInfo<FolderCase>& tested)
{
    static const char* const kFolders[] = {"Missing", "SettingsMissing", "FileInTheWay",
                                           "NoSettingsDirectory"};
    return std::string(tested.param.application ? "a_win_" : "c_win_") +
           kFolders[static_cast<int>(tested.param.folder)];
}

INSTANTIATE_TEST_SUITE_P(Windows, FolderLocation,
                         ::testing::Values(FolderCase{false, Folder::Missing},
                                           FolderCase{true, Folder::Missing},
                                           FolderCase{false, Folder::SettingsMissing},
                                           FolderCase{true, Folder::SettingsMissing},
                                           FolderCase{false, Folder::FileInTheWay},
                                           FolderCase{true, Folder::FileInTheWay},
                                           FolderCase{false, Folder::NoSettingsDirectory},
                                           FolderCase{true, Folder::NoSettingsDirectory}),
                         case_name);

TEST_F(CommandLibrary, LoadTakesTheWholeFileUpToItsFirstNulAndReloadsWhenChosenAgain)
{
    // A null loaded means that the field must show contents unchanged, which saves writing out the
    // long text a second time.
    struct Case {
        const char* name;
        std::string contents;
        const char* loaded;
    };
    // The texts with a NUL need an explicit length, since a std::string made from the bare literal
    // would stop at the NUL: 8 + 1 + 8 = 17 bytes and 1 + 4 = 5 bytes. The 70000 bytes are more
    // than a 16-bit length can count (65535).
    const Case cases[] = {
        {"plain", "ls -l \"$$$filepathlist$$$\"", "ls -l \"$$$filepathlist$$$\""},
        {"empty", "", ""},
        {"nul inside", std::string("echo one\0echo two", 17), "echo one"},
        {"nul first", std::string("\0echo", 5), ""},
        {"long", std::string(70000, 'y'), nullptr},
    };
    for (const Case& c : cases)
        put(c.name, c.contents);
    BWindow* window = open_c_win();
    for (const Case& c : cases) {
        // Text is typed before every load, so the cases that expect an empty field cannot pass
        // just because nothing happened.
        act("type \"Kestrune\" #1 \"edited and lost\"");
        act(std::string("choose \"Kestrune\" \"Commands\" \"") + c.name + "\"");
        EXPECT_EQ(state(window).text, c.loaded ? c.loaded : c.contents) << c.name;
    }
    test::write_file(command_file("plain"), "changed on disk");
    // "long" is still marked from the loop, so the first choice changes the item and the second
    // picks the one already marked. The field must hold the new file text after both.
    act("choose \"Kestrune\" \"Commands\" \"plain\"");
    act("choose \"Kestrune\" \"Commands\" \"plain\"");
    EXPECT_EQ(state(window).text, "changed on disk");
    EXPECT_EQ(transcript().find("alert"), std::string::npos) << transcript();
    EXPECT_EQ(out(), "");
}

TEST_F(CommandLibrary, LoadOfAVanishedFileAlertsDropsTheItemAndMarksTheTopNew)
{
    put("gone", "echo gone");
    // This puts a second "New" into the menu, at position 3. The check that marked is 1 can then
    // tell the top entry from a command that merely has the same label.
    put("New", "echo a command called New");
    put("stays", "echo stays");
    BWindow* window = open_c_win();
    // The file goes after the window has listed it, so the menu still offers an item with nothing
    // behind it.
    ASSERT_EQ(unlink(command_file("gone").c_str()), 0);
    // Another command is loaded and edited first. The empty field and the mark on 1 below are then
    // the result of the failed load and not left over from the start.
    act("choose \"Kestrune\" \"Commands\" \"stays\"");
    act("type \"Kestrune\" #1 \"being edited\"");
    mark();
    act("choose \"Kestrune\" \"Commands\" \"gone\"");
    act("alert \"Strange\"");
    EXPECT_NE(since_mark().find("alert \"Can't read the settings of 'gone' (gone).\\nThis command "
                                "will not be available.\" [Strange]\n> alert \"Strange\"\n"),
              std::string::npos)
        << since_mark();
    EditorState after = state(window);
    EXPECT_EQ(after.items, menu_of({"New", "stays"}));
    EXPECT_EQ(after.marked, 1);
    EXPECT_EQ(after.text, "");
    EXPECT_EQ(out(), "file.SetTo(file_path.Path(), B_READ_ONLY)B_ENTRY_NOT_FOUND \n");
    EXPECT_FALSE(test::exists(command_file("gone"))) << "the file is not made again";
}

TEST_F(CommandLibrary, StoreRewritesTheMarkedCommandExactly)
{
    // The old text has 33 characters and "shorter" has 7, so a store that did not cut the file
    // would leave 26 old characters behind. The empty text then checks that a file can be emptied,
    // and the last one that it can grow again.
    put("cmd", "a rather long former command text");
    BWindow* window = open_c_win();
    act("choose \"Kestrune\" \"Commands\" \"cmd\"");
    for (const std::string text : {"shorter", "", "a text longer than everything before it"}) {
        act("type \"Kestrune\" #1 \"" + text + "\"");
        act("press \"Kestrune\" \"Save\"");
        EXPECT_EQ(test::read_file(command_file("cmd")), text);
    }
    EditorState after = state(window);
    EXPECT_EQ(after.items, menu_of({"cmd"}));
    EXPECT_EQ(after.marked, 3);
    EXPECT_EQ(transcript().find(kDialog), std::string::npos) << "no dialog for a stored command";
    EXPECT_EQ(transcript().find("alert"), std::string::npos);
    EXPECT_EQ(out(), "");
}

TEST_F(CommandLibrary, StoreToAVanishedFileAlertsAndMakesNothing)
{
    put("gone", "echo gone");
    BWindow* window = open_c_win();
    act("choose \"Kestrune\" \"Commands\" \"gone\"");
    // Removed only after loading, so that the item is marked and Save goes to the stored file
    // without asking for a name.
    ASSERT_EQ(unlink(command_file("gone").c_str()), 0);
    act("type \"Kestrune\" #1 \"echo edited\"");
    mark();
    act("press \"Kestrune\" \"Save\"");
    act("alert \"Strange\"");
    EXPECT_EQ(since_mark(), "> press \"Kestrune\" \"Save\"\n"
                            "alert \"Could not open file to write settings of 'gone' (gone).\\n"
                            "Changes to this command will not be saved.\" [Strange]\n"
                            "> alert \"Strange\"\nanswer \"Strange\"\n");
    EXPECT_FALSE(test::exists(command_file("gone")));
    EXPECT_EQ(out(), "file.SetTo(file_path.Path(), B_WRITE_ONLY)B_ENTRY_NOT_FOUND \n");
    // Unlike a failed load, a failed store keeps the item, its mark and the edited text, so the
    // user's typing is not lost.
    EditorState after = state(window);
    EXPECT_EQ(after.text, "echo edited");
    EXPECT_EQ(after.items, menu_of({"gone"}));
    EXPECT_EQ(after.marked, 3);
}

TEST_F(CommandLibrary, WithoutAMarkedItemLoadStoreAndDeleteOnlyBeep)
{
    put("cmd", "echo cmd");
    BWindow* window = open_a_win();
    act("choose \"Kestrune\" \"Commands\" \"cmd\"");
    // Choosing an item marks it, so the state without a mark is set directly on the menu. For the
    // same reason the load below is started by sending a message to the window: a choice would
    // bring the mark back.
    unmark_all(window);
    for (const char* action : {"press \"Kestrune\" \"Save\"", "press \"Kestrune\" \"Delete\"",
                               "send \"Kestrune\" 'popu'"}) {
        mark();
        act(action);
        // The whole text since the mark is compared, so an alert or a dialog next to the beep
        // would fail the test.
        EXPECT_EQ(since_mark(), std::string("> ") + action + "\nbeep\n");
    }
    EXPECT_EQ(test::read_file(command_file("cmd")), "echo cmd");
    EditorState after = state(window);
    EXPECT_EQ(after.items, menu_of({"cmd"}));
    EXPECT_EQ(after.text, "echo cmd");
}

TEST_F(CommandLibrary, DeleteMovesTheFileToTheTrashRemovesTheItemAndRefusesNew)
{
    // XDG_DATA_HOME decides where the trash lies, so it is redirected before the first delete and
    // the trashed files can be read below data.
    test::IsolatedSettings data("XDG_DATA_HOME");
    put("first", "echo first");
    put("second", "echo second");
    BWindow* window = open_c_win();

    mark();
    act("press \"Kestrune\" \"Delete\"");
    EXPECT_EQ(since_mark(), "> press \"Kestrune\" \"Delete\"\nbeep\n") << "\"New\" is marked";

    act("choose \"Kestrune\" \"Commands\" \"first\"");
    mark();
    act("press \"Kestrune\" \"Delete\"");
    EXPECT_EQ(since_mark().find("beep"), std::string::npos);
    EXPECT_FALSE(test::exists(command_file("first")));
    EXPECT_EQ(test::read_file(data / "Trash/files/first"), "echo first");
    // The newlines on both sides make this match a complete Path line, so a longer path that
    // merely starts the same does not count.
    EXPECT_NE(test::read_file(data / "Trash/info/first.trashinfo")
                  .find("\nPath=" + command_file("first") + "\n"),
              std::string::npos);
    EditorState after = state(window);
    EXPECT_EQ(after.items, menu_of({"second"}));
    EXPECT_EQ(after.marked, 1);
    EXPECT_EQ(after.text, "");
    EXPECT_EQ(out(), "");

    // Removed by other means: the beep and the diagnostic, and the item goes all the same.
    act("choose \"Kestrune\" \"Commands\" \"second\"");
    // The item stays marked while its file is gone, so the delete reaches the removal itself and
    // fails there.
    ASSERT_EQ(unlink(command_file("second").c_str()), 0);
    mark();
    act("press \"Kestrune\" \"Delete\"");
    EXPECT_NE(since_mark().find("beep\n"), std::string::npos) << since_mark();
    EXPECT_EQ(out(), "command_file_entry.Remove()B_ENTRY_NOT_FOUND \n");
    after = state(window);
    EXPECT_EQ(after.items, menu_of({}));
    EXPECT_EQ(after.marked, 1);
    EXPECT_EQ(after.text, "");

    // Put back from the trash, the command is there again for the next editor, as it was.
    ASSERT_EQ(rename((data / "Trash/files/first").c_str(), command_file("first").c_str()), 0);
    // The list is read when an editor is built, so a new one is opened to see the restored file.
    // The old one must be gone first, as both answer to the title "Kestrune" in script lines.
    act("close \"Kestrune\"");
    wait_for_windows(0);
    BWindow* next = open_a_win();
    act("choose \"Kestrune\" \"Commands\" \"first\"");
    EXPECT_EQ(state(next).text, "echo first");
}

TEST_F(CommandLibrary, ACommandFileNamedNewActsAsTheNewEntry)
{
    put("New", "echo stored under New");
    put("other", "echo other");
    BWindow* window = open_a_win();
    EXPECT_EQ(state(window).items, menu_of({"New", "other"}));
    // The menu is "New", "---", "New", "other". The stored command can only be chosen by number,
    // because its label also fits the top entry.
    const int second = 3; // the stored "New", below the separator

    // Loading "other" first fills the field, so that finding it empty after the next choice proves
    // it was cleared.
    act("choose \"Kestrune\" \"Commands\" \"other\"");
    act("choose \"Kestrune\" \"Commands\" #" + std::to_string(second));
    EditorState chosen = state(window);
    EXPECT_EQ(chosen.marked, second);
    EXPECT_EQ(chosen.text, "") << "not loaded: the field is emptied";

    mark();
    act("press \"Kestrune\" \"Delete\"");
    EXPECT_EQ(since_mark(), "> press \"Kestrune\" \"Delete\"\nbeep\n");
    EXPECT_EQ(test::read_file(command_file("New")), "echo stored under New");

    // Save must ask for a name here, as it does for the top "New". Cancelling then has to leave
    // the stored file as it was.
    act("type \"Kestrune\" #1 \"echo new text\"");
    act("press \"Kestrune\" \"Save\"");
    act("window " + kDialogTitle);
    act("press " + kDialogTitle + " \"Cancel\"");
    act("gone " + kDialogTitle);
    EXPECT_EQ(test::read_file(command_file("New")), "echo stored under New");
}

} // namespace
