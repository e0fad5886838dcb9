// Solvane launched as a program: its window edits the command stored on the very file that was
// launched, so every copy of the image edits its own.
#include <File.h>
#include <Message.h>
#include <Node.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "Journey.h"

namespace {

using test::Journey;

// The command stored on an image, with its type code in front: "CSTR:text", or "none".
std::string stored_command(const std::string& image)
{
    // Any failure of GetAttrInfo() ends as "none", including a path that cannot be opened, so a
    // wrong path looks like an image without a command.
    BNode node(image.c_str());
    attr_info info;
    if (node.GetAttrInfo("sv:command", &info) != B_OK)
        return "none";
    // Sized by the attribute and not by a terminator, so a stored NUL would remain in the result
    // and make a comparison fail.
    std::string value(static_cast<size_t>(info.size), '\0');
    if (node.ReadAttr("sv:command", info.type, 0, value.data(), value.size()) != info.size)
        return "unreadable";
    // The code's highest byte comes first, so 'CSTR' yields C, S, T, R in reading order; the final
    // 0 ends the string.
    char type[5] = {char(info.type >> 24), char(info.type >> 16), char(info.type >> 8),
                    char(info.type), 0};
    return std::string(type) + ":" + value;
}

// Every test launches copies in a journey of its own, because both the command on the image and
// the window position in the settings outlive a launch.
class SolvaneWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        fImage =
            test::copy_with_attributes(test::program("Solvane"), fJourney.folder() + "/My Tool");
    }
    // Starts the image itself as a program, not through the add-on host. That is what brings up
    // the editing window.
    test::ProcessResult launch(const std::string& image, const std::vector<std::string>& script)
    {
        return fJourney.run({image}, script);
    }
    // The name does not depend on the copy's file name, unlike the window title.
    std::string position_file() const { return fJourney.settings() + "/Ovelsted-Solvane"; }
    bool ends_with(const std::string& text, const std::string& end)
    {
        // The length is checked first because the subtraction is unsigned: a text of 3 characters
        // and an ending of 5 would wrap round to a huge offset.
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    Journey fJourney;
    std::string fImage;
};

// The views of the window as the transcript lists them, indented by nesting. TEXT marks where the
// field's content goes and must remain the only such word in capitals, since tree_with() replaces
// the first one it finds.
const char kTree[] = "  vgroup\n"
                     "    border \"Command\"\n"
                     "      vgroup minimax(300, -1, -1, -1, 1)\n"
                     "        string \"Command\" left minimax(10, 10, 65536, 65536, 1)\n"
                     "        textfield \"\" = TEXT focus\n"
                     "    hgroup minimax(-1, -1, -1, -1, 1)\n"
                     "      string \"\" left minimax(10, 10, 65536, 65536, 1)\n"
                     "      string \"\" left minimax(10, 10, 65536, 65536, 1)\n"
                     "      string \"\" left minimax(10, 10, 65536, 65536, 1)\n"
                     "      button \"About\" minimax(-1, -1, 1000000, 1000000, 1)\n"
                     "      button \"Save\" default minimax(-1, -1, 1000000, 1000000, 1)\n";

std::string tree_with(const std::string& text)
{
    std::string tree = kTree;
    // The 4 is the length of TEXT. The argument must bring its own quotes, as the transcript shows
    // the field's content quoted: an empty field is passed as two quote characters.
    return tree.replace(tree.find("TEXT"), 4, text);
}

TEST_F(SolvaneWindow, AFirstLaunchShowsTheCopysNameAnEmptyFieldAndNoAlert)
{
    test::ProcessResult result = launch(fImage, {"window \"My Tool\"", "close \"My Tool\""});
    EXPECT_EQ(result.status, 0) << result.err;
    // The missing command is only reported on the output here. The same state makes the add-on
    // show an alert, but a first launch is the normal way to set a command.
    EXPECT_EQ(result.out, "get_command()\nmy_app_node.GetAttrInfo()B_ENTRY_NOT_FOUND \n");
    const std::string& seen = fJourney.transcript;
    // Found at position 0, so nothing comes before the window in the transcript. The check stops
    // at the opening bracket of the second corner, leaving the window's size open.
    EXPECT_EQ(seen.find("show \"My Tool\" (100,100)-("), 0u) << seen;
    EXPECT_NE(seen.find(tree_with("\"\"")), std::string::npos) << seen;
    EXPECT_EQ(seen.find("alert"), std::string::npos);
    EXPECT_TRUE(ends_with(seen, "> close \"My Tool\"\nhide \"My Tool\"\n")) << seen;
    EXPECT_EQ(stored_command(fImage), "none") << "the close box saves nothing";
    // The window's position is Solvane's own file, directly in the settings directory.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(fJourney.settings()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Ovelsted-Solvane"});
    // The position is stored on closing even though nothing was saved or moved.
    EXPECT_EQ(test::stored_position(position_file()), "(100,100)");
}

TEST_F(SolvaneWindow, SaveStoresTheFieldOnTheLaunchedFileAndCloses)
{
    // The first text holds a placeholder, spaces and shell quotes, which must be stored exactly as
    // typed and not expanded. The second is empty.
    for (const std::string text : {"echo $$$filenamelist$$$ > 'a b'", ""}) {
        // Stored again for each text, so that both rounds start from a known command and the empty
        // text has something to replace.
        test::store_command(fImage, "echo old");
        test::ProcessResult result =
            launch(fImage, {"window \"My Tool\"", "type \"My Tool\" #1 \"" + text + "\"",
                            "press \"My Tool\" \"Save\""});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "get_command()\n");
        // The window came up with the old command in its field, so it was loaded before the typing
        // replaced it.
        EXPECT_NE(fJourney.transcript.find(tree_with("\"echo old\"")), std::string::npos)
            << fJourney.transcript;
        EXPECT_TRUE(
            ends_with(fJourney.transcript, "> press \"My Tool\" \"Save\"\nhide \"My Tool\"\n"))
            << fJourney.transcript;
        // An empty text must give "CSTR:" with nothing behind it, and not "none": the attribute is
        // kept, which the add-on treats as a command that does nothing.
        EXPECT_EQ(stored_command(fImage), "CSTR:" + text) << "an empty text is stored as empty";
    }
}

TEST_F(SolvaneWindow, AboutThenQuitOrTheCloseBoxLeaveTheCommandAlone)
{
    test::store_command(fImage, "echo old");
    for (const char* ending : {"send \"My Tool\" 'quit'", "close \"My Tool\""}) {
        // The field is changed before the window ends, so that a save on either way out would show
        // up in the stored command.
        test::ProcessResult result =
            launch(fImage, {"window \"My Tool\"", "press \"My Tool\" \"About\"", "alert \"Oki\"",
                            "type \"My Tool\" #1 \"echo changed\"", ending});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "get_command()\n");
        EXPECT_EQ(stored_command(fImage), "CSTR:echo old") << ending;
        const std::string& seen = fJourney.transcript;
        size_t start = seen.find("alert \"");
        size_t stop = seen.find("\" [Oki]\n");
        ASSERT_LT(start, stop) << seen;
        // The 7 skips the word alert, the space and the opening quote. The assertion before it
        // makes sure that both marks were found in this order.
        std::string text = seen.substr(start + 7, stop - start - 7);
        std::vector<std::string> lines;
        // Splits at each literal backslash and n, two characters, hence the step of 2. At the last
        // piece the search returns npos and substr() takes all that is left, so "a\nb" gives "a"
        // and then "b".
        for (size_t from = 0;;) {
            size_t at = text.find("\\n", from);
            lines.push_back(text.substr(from, at - from));
            if (at == std::string::npos)
                break;
            from = at + 2;
        }
        // Must stop the test when it fails, since the fixed indexes below would otherwise reach
        // past the end.
        ASSERT_EQ(lines.size(), 16u) << text;
        EXPECT_EQ(lines[0], "Solvane 001");
        for (size_t empty : {1, 4, 8, 13})
            EXPECT_EQ(lines[empty], "") << empty;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 13),
                  (std::vector<std::string>{
                      "Solvane is a Tracker Add-on,", "supposed to be installed in",
                      "/boot/home/config/add-ons/Tracker", "", "It's the single-command version of",
                      "it's sibling 'Kestrune'.",
                      "You edit its settings by running it as an ordinary application "
                      "(double-click the icon).",
                      "When run as Tracker add-on, the stored command is executed on the files of "
                      "your Tracker selection."}));
        EXPECT_TRUE(ends_with(seen, std::string("> ") + ending + "\nhide \"My Tool\"\n")) << seen;
    }
}

TEST_F(SolvaneWindow, AFailedSaveAlertsAndTheWindowClosesAllTheSame)
{
    test::store_command(fImage, "echo old");
    // Longer than any file system lets an attribute be.
    std::string text(70000, 'x');
    // The last step answers the alert that the failed write raises.
    test::ProcessResult result =
        launch(fImage, {"window \"My Tool\"", "type \"My Tool\" #1 \"" + text + "\"",
                        "press \"My Tool\" \"Save\"", "alert \"Ok\""});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "get_command()\nError writing command-attribute to add-on\n"
                          "written_bytes != command.Length()B_DEVICE_FULL \n");
    // The window hides only after the alert is answered, and the program still ends with status 0.
    // On failure only the end of the transcript is printed, as the typed text alone has 70000
    // characters.
    EXPECT_TRUE(ends_with(fJourney.transcript,
                          "alert \"It seems like Solvane couldn't save properly. You might want to "
                          "double-check that.\" [Ok]\n> alert \"Ok\"\nanswer \"Ok\"\n"
                          "hide \"My Tool\"\n"))
        << fJourney.transcript.substr(fJourney.transcript.size() - 400);
}

TEST_F(SolvaneWindow, EachCopyEditsItsOwnCommandAlsoUnderANewName)
{
    std::string other = test::copy_with_attributes(fImage, fJourney.folder() + "/Other Tool");
    test::store_command(fImage, "echo mine");
    test::store_command(other, "echo other");
    test::ProcessResult result =
        launch(fImage, {"window \"My Tool\"", "type \"My Tool\" #1 \"echo mine, changed\"",
                        "press \"My Tool\" \"Save\""});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(stored_command(fImage), "CSTR:echo mine, changed");
    // Saving in one copy must leave the command of the other as it was.
    EXPECT_EQ(stored_command(other), "CSTR:echo other");

    std::string renamed = fJourney.folder() + "/Renamed Tool";
    // Renaming keeps the same file and with it the attributes, so the command must follow to the
    // new name, and the window title must change with it.
    std::filesystem::rename(other, renamed);
    result = launch(renamed, {"window \"Renamed Tool\"", "close \"Renamed Tool\""});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "get_command()\n");
    // The first copy was closed without being moved, so the stored position is still the starting
    // one.
    EXPECT_EQ(fJourney.transcript.find("show \"Renamed Tool\" (100,100)-("), 0u)
        << fJourney.transcript;
    EXPECT_NE(fJourney.transcript.find(tree_with("\"echo other\"")), std::string::npos);
}

TEST_F(SolvaneWindow, TheWindowReopensWhereItWasClosed)
{
    test::ProcessResult result =
        launch(fImage, {"window \"My Tool\"", "move \"My Tool\" 321 123", "close \"My Tool\""});
    EXPECT_EQ(result.status, 0) << result.err;
    // Read between the two launches, to show that the position reached the file before the second
    // one uses it.
    EXPECT_EQ(test::stored_position(position_file()), "(321,123)");
    result = launch(fImage, {"window \"My Tool\"", "close \"My Tool\""});
    EXPECT_EQ(fJourney.transcript.find("show \"My Tool\" (321,123)-("), 0u) << fJourney.transcript;
    // The two programs keep their positions in separate files, so Solvane must not create the one
    // that belongs to Kestrune.
    EXPECT_FALSE(test::exists(fJourney.settings() + "/Ovelsted-Kestrune_winloc"));
}

} // namespace
