// The screen model that every back end shares: the transcript's lines for a change between two
// pictures, naming and lookup of views, and what the stacking order and modal windows allow.
#include <gtest/gtest.h>

#include <functional>

#include "Pictures.h"
#include "Screen.h"
#include "Transcript.h"

namespace {

using kit::MenuEntry;
using kit::ViewKind;
using kit::ViewPicture;
using kit::WindowPicture;

// Builds small window pictures by hand and compares what the kit makes of them with exact strings,
// serials and rectangles. Most tests start from editor(), copy or edit the picture through at(),
// and pass it to the line-making or lookup functions, so the serials, frames and child order set
// there reappear as literals in the expectations. The stacking test instead sends bare windows
// from plain() through one Screen whose state carries from step to step. The last test writes
// through a Transcript to a temporary file and compares the bytes with the lines made directly.
ViewPicture view(uint64 serial, ViewKind kind, const char* label = "", const char* text = "")
{
    ViewPicture v;
    v.serial = serial;
    v.kind = kind;
    v.label = label;
    v.text = text;
    return v;
}

// An editor: a group holding a pop-up field, two text fields and two buttons.
WindowPicture editor(int32 id = 7, const char* title = "Edit")
{
    WindowPicture w;
    w.id = id;
    w.title = title;
    w.frame = BRect(100, 100, 399, 199);
    ViewPicture group = view(1, ViewKind::Group);
    group.frame = BRect(5, 6, 294, 93);
    ViewPicture popup = view(2, ViewKind::MenuField, "Commands", "New");
    // The second entry is a separator, and it still takes a place in the list, so "ls" is the
    // third entry. The marked entry agrees with the field's text "New".
    popup.items = {{"New", false, true}, {"", true, false, false}, {"ls"}};
    popup.frame = BRect(0, 0, 289, 21);
    ViewPicture first = view(3, ViewKind::TextField, "", "echo");
    first.focused = true;
    first.frame = BRect(0, 27, 289, 48);
    ViewPicture second = view(4, ViewKind::TextField, "Name", "");
    second.frame = BRect(0, 50, 289, 60);
    ViewPicture save = view(5, ViewKind::Button, "Save");
    save.frame = BRect(0, 66, 99, 87);
    ViewPicture cancel = view(6, ViewKind::Button, "Cancel");
    cancel.frame = BRect(105, 66, 199, 87);
    // The list copies the views, so their frames and flags must be set before this line; later
    // changes to the locals would not reach the window.
    group.children = {popup, first, second, save, cancel};
    w.views = {group};
    return w;
}

// Child 0 is the pop-up, 1 and 2 are the text fields, 3 and 4 the buttons, so a child's serial is
// its index plus 2. The reference points into the given window and works only for a window whose
// first view is a group with enough children.
ViewPicture& at(WindowPicture& w, size_t child) { return w.views[0].children[child]; }

TEST(TranscriptLines, EachChangeOfAPictureIsOneLine)
{
    struct Case {
        const char* what;
        std::function<void(WindowPicture&)> change;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"nothing", [](WindowPicture&) {}, {}},
        {"title", [](WindowPicture& w) { w.title = "Other"; }, {"title \"Edit\" \"Other\""}},
        {"frame",
         [](WindowPicture& w) { w.frame = BRect(120, 80, 419, 179); },
         {"frame \"Edit\" (120,80)-(419,179)"}},
        {"text of the second field",
         [](WindowPicture& w) { at(w, 2).text = "x\ty"; },
         {"text \"Edit\" #2 \"x\\ty\""}},
        {"focus to the second field",
         [](WindowPicture& w) {
             // Two views change, but only the one that gains the focus gets a line. The "focus
             // lost" case shows that losing it alone gives none.
             at(w, 1).focused = false;
             at(w, 2).focused = true;
         },
         {"focus \"Edit\" #2"}},
        {"focus to a button",
         [](WindowPicture& w) {
             at(w, 1).focused = false;
             at(w, 4).focused = true;
         },
         {"focus \"Edit\" \"Cancel\""}},
        {"focus lost", [](WindowPicture& w) { at(w, 1).focused = false; }, {}},
        {"default button",
         [](WindowPicture& w) { at(w, 3).is_default = true; },
         {"default \"Edit\" \"Save\""}},
        {"disabled and label",
         [](WindowPicture& w) {
             // The changed label is reported under the button's new name, and its line comes first
             // although the button is disabled first here.
             at(w, 4).enabled = false;
             at(w, 3).label = "Keep";
         },
         {"label \"Edit\" \"Keep\" \"Keep\"", "disabled \"Edit\" \"Cancel\""}},
        {"mark",
         [](WindowPicture& w) {
             // The changed text of the pop-up gets no line of its own; the mark line covers it.
             // The #3 counts from one and includes the separator.
             at(w, 0).items[0].marked = false;
             at(w, 0).items[2].marked = true;
             at(w, 0).text = "ls";
         },
         {"mark \"Edit\" \"Commands\" \"ls\" #3"}},
        {"items",
         [](WindowPicture& w) { at(w, 0).items.push_back({"wc"}); },
         {"items \"Edit\" \"Commands\": \"New\" --- \"ls\" \"wc\""}},
        {"another tree",
         [](WindowPicture& w) { at(w, 4).serial = 60; },
         {"tree \"Edit\"", "  vgroup",
          "    menufield \"Commands\" = \"New\" items: \"New\" --- \"ls\"",
          "    textfield \"\" = \"echo\" focus", "    textfield \"Name\" = \"\"",
          "    button \"Save\"", "    button \"Cancel\""}},
    };
    for (const Case& c : cases) {
        WindowPicture before = editor();
        WindowPicture after = before;
        c.change(after);
        EXPECT_EQ(kit::change_lines(before, after, kit::TranscriptStyle::Kit), c.lines) << c.what;
    }
}

TEST(TranscriptLines, TheWidgetStyleGivesFramesInTheWindowAndRewritesMovedWidgets)
{
    WindowPicture w = editor();
    w.feel = B_MODAL_APP_WINDOW_FEEL;
    std::vector<std::string> shown = kit::show_lines(w, kit::TranscriptStyle::Widgets);
    // One line for the window, one for the group and one for each of its five members.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0], "show \"Edit\" (100,100)-(399,199) modal");
    EXPECT_EQ(shown[1], "  vgroup @(5,6)-(294,93)");
    // The button's own frame is (0,66)-(99,87); adding the group's corner (5,6) gives
    // (5,72)-(104,93).
    EXPECT_EQ(shown[5], "    button \"Save\" @(5,72)-(104,93)") << "offset by its group";
    EXPECT_EQ(kit::show_lines(w, kit::TranscriptStyle::Kit)[0],
              "show \"Edit\" (100,100)-(399,199)");

    WindowPicture moved = w;
    // Only the group's frame changes. The members' frames are relative to it and stay equal, but
    // their places in the window shift, as with 5 + 10 = 15 for "Save", so they are written again
    // too.
    moved.views[0].frame.OffsetBy(10, 0); // the group moves, its members with it
    std::vector<std::string> lines = kit::change_lines(w, moved, kit::TranscriptStyle::Widgets);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "layout \"Edit\"");
    EXPECT_EQ(lines[5], "    button \"Save\" @(15,72)-(114,93)");
    EXPECT_TRUE(kit::change_lines(w, moved, kit::TranscriptStyle::Kit).empty())
        << "the kit's style has no frames of widgets";
}

TEST(Pictures, TargetsNameViewsByLabelOrByPlaceAmongTheirKind)
{
    WindowPicture w = editor();
    // An index above zero counts from one among the views of the kind, or among the entries of a
    // menu; zero leaves the choice to the label.
    auto target = [](const char* label, int32 index = 0) {
        kit::script::Target t;
        t.label = label;
        t.index = index;
        return t;
    };
    EXPECT_EQ(kit::find_view(w, ViewKind::TextField, target("", 2))->serial, 4u);
    EXPECT_EQ(kit::find_view(w, ViewKind::TextField, target(""))->serial, 3u) << "first wins";
    EXPECT_EQ(kit::find_view(w, ViewKind::Button, target("Cancel"))->serial, 6u);
    EXPECT_EQ(kit::find_view(w, ViewKind::Button, target("", 3)), nullptr);
    EXPECT_EQ(kit::find_view(w, ViewKind::Button, target("Commands")), nullptr)
        << "a label counts among the views of the kind asked for only";
    EXPECT_EQ(kit::candidates(w, ViewKind::Button), "\"Save\", \"Cancel\"");
    EXPECT_EQ(kit::candidates(w, ViewKind::StringView), "none");

    const std::vector<MenuEntry>& items = at(w, 0).items;
    // The result is a position counted from zero, unlike the index in a target: "ls" is items[2].
    EXPECT_EQ(kit::find_entry(items, target("ls")), 2);
    EXPECT_EQ(kit::find_entry(items, target("", 2)), kit::kUnusableEntry) << "a separator";
    EXPECT_EQ(kit::find_entry(items, target("", 4)), kit::kNoEntry);
    EXPECT_EQ(kit::find_entry(items, target("")), kit::kNoEntry) << "no separator by label";
    // This result counts from one, unlike that of find_entry: the marked "New" is items[0].
    EXPECT_EQ(kit::marked_entry(items), 1);

    EXPECT_EQ(kit::frame_in_window(w, 6), BRect(110, 72, 204, 93));
    std::vector<const ViewPicture*> focusable = kit::focusable_views(w);
    // The five members without the group, starting with the pop-up field.
    ASSERT_EQ(focusable.size(), 5u);
    EXPECT_EQ(focusable[0]->serial, 2u);
}

WindowPicture plain(int32 id, const char* title, window_feel feel = B_NORMAL_WINDOW_FEEL)
{
    WindowPicture w;
    w.id = id;
    w.title = title;
    w.feel = feel;
    return w;
}

TEST(Screen, StackingActiveWindowAndWhatModalWindowsKeepFromInput)
{
    kit::Screen screen;
    screen.show(plain(1, "Editor"));
    screen.show(plain(2, "Other"));
    EXPECT_EQ(screen.active(), 2);
    screen.raise(1);
    // The order runs from back to front, so the raised window comes last and is the active one.
    EXPECT_EQ(screen.stacking(), (std::vector<int32>{2, 1}));
    EXPECT_EQ(screen.active(), 1);
    EXPECT_EQ(screen.blocked(1), "");

    screen.show(plain(3, "Save As", B_MODAL_APP_WINDOW_FEEL));
    EXPECT_EQ(screen.active(), 3);
    EXPECT_EQ(screen.blocked(1), "the window \"Save As\" is open");
    EXPECT_EQ(screen.blocked(2), "the window \"Save As\" is open");
    EXPECT_EQ(screen.blocked(3), "");
    // With false as the second argument, an open modal window is not given as a reason.
    EXPECT_EQ(screen.blocked(1, false), "") << "left to the window system";
    screen.raise(2);
    EXPECT_EQ(screen.blocked(2), "the window \"Save As\" is open") << "also in front of it";

    screen.show(plain(4, "Nested", B_MODAL_APP_WINDOW_FEEL));
    EXPECT_EQ(screen.blocked(3), "the window \"Nested\" is open") << "the newer modal window";
    EXPECT_EQ(screen.blocked(4), "");

    uint64 version = screen.version();
    uint64 menu = screen.open_menu({"list", BPoint(1, 2), {}});
    EXPECT_GT(screen.version(), version);
    EXPECT_EQ(screen.blocked(4), "a pop-up menu is open");
    // The menu is still open, but the alert is now the reason given; once it is closed, the menu
    // is reported again.
    uint64 alert = screen.open_alert({"", "Sure?", {"Ok"}});
    EXPECT_EQ(screen.blocked(4), "an alert is open");
    EXPECT_EQ(screen.waiting_for_user(), "an alert is open: \"Sure?\"");
    EXPECT_TRUE(screen.close_alert(alert));
    EXPECT_FALSE(screen.close_alert(alert));
    EXPECT_EQ(screen.waiting_for_user(), "the pop-up menu \"list\" is open");
    EXPECT_NE(menu, alert);
    screen.close_menu();

    ASSERT_TRUE(screen.hide(4).has_value());
    EXPECT_FALSE(screen.hide(4).has_value());
    // The order from back to front was 1, 3, 2, 4 since window 2 was raised, so hiding 4 leaves 2
    // in front.
    EXPECT_EQ(screen.active(), 2) << "the window behind takes the keyboard";
    EXPECT_EQ(screen.window("Editor")->id, 1);
    EXPECT_EQ(screen.waiting_for_user(), "the window \"Editor\" is on screen") << "oldest first";
    // A change to a window that was never shown gives no value.
    EXPECT_FALSE(screen.change(plain(9, "Unknown")).has_value());
}

// A transcript file gets every line whole and in order, also when a line holds a long text
// that is quoted on its way out rather than copied into the line first.
TEST(TranscriptFile, LinesWithLongTextsComeOutAsTheyAreMade)
{
    std::string command;
    // Whole phrases are added until the text has at least 65536 bytes, so quotes, tabs,
    // backslashes and a control byte occur all through it.
    while (command.size() < (1 << 16))
        command += "echo \"$x\"\t\\ \x01 日 ";
    command += std::string(1 << 20, 'y') + "\n"; // a long run that needs no escape
    WindowPicture before = editor();
    WindowPicture after = before;
    at(after, 1).text = command;
    at(after, 3).label = "Keep";

    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // The transcript's lifetime ends with this block, before the file is read back. The file
        // stays open after it, and the test closes it.
        kit::Transcript transcript(file);
        transcript.write("> first");
        transcript.shown(after);
        transcript.changed(before, after);
        transcript.changed(after, before);
        transcript.write("> last");
    }
    std::string expected = "> first\n";
    // The blocks must stand in the order of the calls above. The Kit style is the one a Transcript
    // uses when it is given only a file.
    std::vector<std::vector<std::string>> blocks = {
        kit::show_lines(after, kit::TranscriptStyle::Kit),
        kit::change_lines(before, after, kit::TranscriptStyle::Kit),
        kit::change_lines(after, before, kit::TranscriptStyle::Kit)};
    for (const std::vector<std::string>& block : blocks) {
        for (const std::string& line : block)
            expected += line + "\n";
    }
    expected += "> last\n";
    // Both sides of the comparison below come from the kit, so this literal pins the escaping
    // itself: quotes and backslashes get a backslash, the tab becomes \t, byte 1 becomes \x01, and
    // 日 stays as it is.
    EXPECT_NE(expected.find("text \"Edit\" #1 \"echo \\\"$x\\\"\\t\\\\ \\x01 日 echo"),
              std::string::npos);

    std::string written;
    rewind(file);
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), file)) > 0;)
        written.append(buffer, n);
    fclose(file);
    EXPECT_EQ(written.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which are over a
    // megabyte each.
    EXPECT_TRUE(written == expected) << "the lines differ";
}

} // namespace
