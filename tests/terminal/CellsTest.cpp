// Text on a grid of cells, the line editor and the lists of the terminal display, without a
// terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include "CellText.h"
#include "Editing.h"

namespace {

using kit::MenuEntry;
using kit::terminal::LineEdit;
using kit::terminal::ListState;
namespace cells = kit::cells;

TEST(Cells, WidthCountsWhatATerminalShows)
{
    struct Case {
        std::string text;
        int width;
    };
    const Case cases[] = {
        {"", 0},
        {"Edit…", 5},
        {"größe", 5},
        {"日本", 4},      // wide
        {"e\xCC\x81", 1}, // e and a combining acute accent
        {"a\tb", 4},      // ^I
        {"\x7F", 2},      // ^?
        {"a\xFF"
         "b",
         3},                 // a byte that is no UTF-8: one replacement character
        {"\xE2\x80", 2},     // a sequence cut short: each byte one replacement
        {"\xC0\xAF", 2},     // an overlong form
        {"\xED\xA0\x80", 3}, // a surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(cells::width(c.text), c.width) << c.text;
}

TEST(Cells, FitCutsAtCellsAndMarksTheCut)
{
    EXPECT_EQ(cells::fit("long listing", 20), "long listing");
    EXPECT_EQ(cells::fit("long listing", 6), "long …");
    EXPECT_EQ(cells::fit("long listing", 6, false), "lon...");
    // A wide character that would not fit whole is left out.
    EXPECT_EQ(cells::fit("ab日本", 4), "ab…");
    EXPECT_EQ(cells::width(cells::fit("日本語の名前", 7)), 7);
    EXPECT_EQ(cells::fit("abc", 0), "");
}

TEST(Cells, WrapBreaksAtLineBreaksThenBetweenWords)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(cells::wrap("This is how the command will look, if run:\nls -l", 20),
              (Lines{"This is how the", "command will look,", "if run:", "ls -l"}));
    EXPECT_EQ(cells::wrap("a\n\nb", 10), (Lines{"a", "", "b"}));
    // A word longer than a line is broken where the line ends; a leading blank stays.
    EXPECT_EQ(cells::wrap("/a/very/long/path x", 8), (Lines{"/a/very/", "long/pat", "h x"}));
    EXPECT_EQ(cells::wrap(" or from", 20), (Lines{" or from"}));
    // Wide characters count double.
    EXPECT_EQ(cells::wrap("日本語 日本語", 6), (Lines{"日本語", "日本語"}));
    EXPECT_EQ(cells::wrap("", 5), (Lines{""}));
}

TEST(Cells, MetricsAreWholeCells)
{
    const kit::Metrics& m = cells::metrics();
    EXPECT_EQ(m.text_width("Save"), 4 * cells::kCellWidth);
    EXPECT_EQ(m.text_width("日本"), 4 * cells::kCellWidth);
    EXPECT_EQ(cells::column(m.button_padding), 4);
    EXPECT_EQ(cells::row(m.button_height), 1);
    EXPECT_EQ(cells::row(m.spacing), 1);
    EXPECT_EQ(cells::column(m.spacing), 2);
}

TEST(LineEdit, EditsByCharactersAndKeepsOtherBytesAsTheyAre)
{
    LineEdit edit;
    edit.set("ab\xFF"
             "cd");
    EXPECT_EQ(edit.length(), 5u);
    edit.home();
    edit.right();
    edit.insert("ü日");
    EXPECT_EQ(edit.text(), "aü日b\xFF"
                           "cd");
    edit.end();
    EXPECT_TRUE(edit.backspace());
    edit.left();
    EXPECT_TRUE(edit.erase()); // the byte that is no UTF-8, whole
    EXPECT_EQ(edit.text(), "aü日b\xFF");
    edit.left();
    EXPECT_TRUE(edit.erase());
    EXPECT_EQ(edit.text(), "aü日b");
    edit.home();
    EXPECT_FALSE(edit.backspace());
    EXPECT_TRUE(edit.erase_to_end());
    EXPECT_EQ(edit.text(), "");
    EXPECT_FALSE(edit.erase());
    edit.set("one two");
    edit.end();
    edit.left();
    edit.left();
    edit.left();
    EXPECT_TRUE(edit.erase_to_start());
    EXPECT_EQ(edit.text(), "two");
    EXPECT_EQ(edit.cursor(), 0u);
}

TEST(LineEdit, TheViewKeepsTheCursorInSight)
{
    LineEdit edit;
    edit.set("0123456789abcdef");
    // A text from the kits is shown from its start, the cursor there.
    LineEdit::View view = edit.view(8);
    EXPECT_EQ(view.text, "01234567");
    EXPECT_EQ(view.cursor_cell, 0);
    EXPECT_FALSE(view.more_before);
    EXPECT_TRUE(view.more_after) << "the text goes on beyond the right edge";
    edit.end();
    view = edit.view(8);
    EXPECT_EQ(view.text, "9abcdef");
    EXPECT_EQ(view.cursor_cell, 7); // after the last character
    EXPECT_TRUE(view.more_before);
    EXPECT_FALSE(view.more_after);
    EXPECT_FALSE(edit.view(20).more_before) << "wide enough: nothing hidden";
    // Wide characters: the cursor cell counts cells, not characters.
    edit.set("日本語");
    edit.home();
    edit.right();
    view = edit.view(10);
    EXPECT_EQ(view.text, "日本語");
    EXPECT_EQ(view.cursor_cell, 2);
    // After deleting, the field shows as much as fits again.
    edit.set("0123456789abcdef");
    edit.end();
    edit.view(8);
    for (int i = 0; i < 12; i++)
        edit.backspace();
    view = edit.view(8);
    EXPECT_EQ(view.text, "0123");
    EXPECT_EQ(view.cursor_cell, 4);
}

std::vector<MenuEntry> menu(std::initializer_list<const char*> labels)
{
    std::vector<MenuEntry> items;
    for (const char* label : labels) {
        if (std::string(label) == "---")
            items.push_back({"", true});
        else
            items.push_back({label});
    }
    return items;
}

TEST(List, SeparatorsAndDisabledEntriesAreNeverSelected)
{
    std::vector<MenuEntry> items = menu({"---", "a", "---", "b", "c"});
    items[4].enabled = false;
    ListState list(items);
    EXPECT_EQ(list.selected(), 1);
    list.down();
    EXPECT_EQ(list.selected(), 3);
    list.down();
    EXPECT_EQ(list.selected(), 3) << "the disabled last entry is skipped, and there is none after";
    list.last();
    EXPECT_EQ(list.selected(), 3);
    list.first();
    EXPECT_EQ(list.selected(), 1);
    list.up();
    EXPECT_EQ(list.selected(), 1);
    EXPECT_EQ(ListState(menu({"---"})).selected(), -1);
    EXPECT_EQ(ListState().selected(), -1);
}

TEST(List, StartsAtTheMarkedEntry)
{
    std::vector<MenuEntry> items = menu({"New", "---", "ls", "du"});
    items[3].marked = true;
    EXPECT_EQ(ListState(items).selected(), 3);
}

// The labels of the entries a list shows, and the one selected in brackets.
std::string shown_of(const ListState& list)
{
    std::string out;
    for (int index : list.shown()) {
        const std::string& label = list.items()[static_cast<size_t>(index)].label;
        std::string shown = label.empty() ? "---" : label;
        out += (out.empty() ? "" : ", ") + (index == list.selected() ? "[" + shown + "]" : shown);
    }
    return out;
}

TEST(List, TypedLettersFilterTheListAndSelectTheFirstThatStartsWithThem)
{
    ListState list(menu({"disk usage", "Dump", "long listing", "lazy", "---", "Edit…"}));
    struct Step {
        std::string keys; // letters; '<' takes one back, '0' clears, 'v' and '^' move
        std::string filter;
        std::string shown;
    };
    // Case does not matter; separators go while the list is filtered; an entry that starts
    // with the letters comes before one that only holds them; with nothing shown, nothing can
    // be chosen, and the selection that was comes back with the whole list.
    const Step steps[] = {
        {"d", "d", "[disk usage], Dump, Edit…"},
        {"U", "dU", "[Dump]"},
        {"<", "d", "[disk usage], Dump, Edit…"},
        {"v", "d", "disk usage, [Dump], Edit…"},
        {"^0i", "i", "[disk usage], long listing, Edit…"},
        {"v", "i", "disk usage, [long listing], Edit…"},
        {"zz", "izz", ""},
        {"zzz", "izzzzz", ""},
        {"<<<", "izz", ""},
        {"0", "", "disk usage, Dump, [long listing], lazy, ---, Edit…"},
        {"laz", "laz", "[lazy]"},
        {"<", "la", "[lazy]"},
        {"<<<", "", "disk usage, Dump, [long listing], lazy, ---, Edit…"},
    };
    for (const Step& step : steps) {
        for (char key : step.keys) {
            if (key == '<')
                list.erase_letter();
            else if (key == '0')
                list.clear_filter();
            else if (key == 'v')
                list.down();
            else if (key == '^')
                list.up();
            else
                list.type(static_cast<char32_t>(key));
        }
        EXPECT_EQ(list.filter(), step.filter) << step.keys;
        EXPECT_EQ(shown_of(list), step.shown) << step.keys;
    }
    EXPECT_FALSE(list.erase_letter());
    list.type(U'q');
    EXPECT_EQ(list.selected(), -1);
    EXPECT_TRUE(list.clear_filter());
    EXPECT_FALSE(list.clear_filter());
}

TEST(List, ScrollsToKeepTheSelectionInTheBox)
{
    std::vector<MenuEntry> items;
    for (int i = 0; i < 100; i++)
        items.push_back({"command " + std::to_string(i)});
    ListState list(items);
    list.scroll_into(10);
    EXPECT_EQ(list.top(), 0);
    list.page_down(10);
    EXPECT_EQ(list.selected(), 9);
    list.page_down(10);
    list.scroll_into(10);
    EXPECT_EQ(list.selected(), 18);
    EXPECT_EQ(list.top(), 9);
    list.last();
    list.scroll_into(10);
    EXPECT_EQ(list.top(), 90);
    list.page_up(10);
    list.scroll_into(10);
    EXPECT_EQ(list.selected(), 90);
    EXPECT_EQ(list.top(), 90);
}

// The line editor steps through a text one character at a time, from either side, without
// reading it from its start: the steps must fall where the characters of glyphs() begin.
TEST(Cells, StepsFromEitherSideFallWhereTheCharactersBegin)
{
    const std::string texts[] = {
        "plain",
        "größe 日本 e\xCC\x81",
        "\xFF\xC3\xC3\xA9\x80\x80",             // stray bytes around a character
        "\xE2\x82\xAC\xE2\x82",                 // a character, then one cut short
        "\xF0\x9F\x98\x80\xF0\x9F\x98",         // four bytes, then three of four
        "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", // overlong, surrogate, beyond U+10FFFF
    };
    for (const std::string& text : texts) {
        std::vector<size_t> starts;
        for (const cells::Glyph& glyph : cells::glyphs(text))
            starts.push_back(static_cast<size_t>(glyph.bytes.data() - text.data()));
        for (size_t at = 0; at <= text.size(); at++) {
            bool begins =
                at == text.size() || std::find(starts.begin(), starts.end(), at) != starts.end();
            EXPECT_EQ(cells::glyph_boundary(text, at), begins) << text << " at " << at;
        }
        for (size_t i = 0; i < starts.size(); i++) {
            size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
            EXPECT_EQ(cells::glyph_before(text, end), starts[i]) << text << " before " << end;
            EXPECT_EQ(cells::glyph_at(text, starts[i]).bytes.size(), end - starts[i]) << text;
        }
    }
}

// A long command loaded into a field is the kits' own text, shared until it is edited; what
// the field shows is its part in sight.
TEST(LineEdit, ALongTextIsSharedUntilEditedAndShownAroundTheCursor)
{
    kit::SharedText command(std::string(1 << 22, 'x') + "the end");
    LineEdit edit;
    edit.set(command);
    EXPECT_TRUE(edit.text().shares(command));
    EXPECT_EQ(edit.view(4).text, "xxxx");
    edit.end();
    LineEdit::View view = edit.view(10);
    EXPECT_EQ(view.text, "xxthe end");
    EXPECT_EQ(view.cursor_cell, 9);
    EXPECT_TRUE(edit.text().shares(command)) << "moving the cursor copies nothing";

    EXPECT_TRUE(edit.backspace());
    EXPECT_FALSE(edit.text().shares(command));
    EXPECT_EQ(edit.text().size(), command.size() - 1);
    EXPECT_EQ(edit.view(10).text, "xxxthe en");
    // The edit is a new text that holds the old one's bytes, not a copy of them.
    const auto& pieces = edit.text().body()->pieces();
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](const auto& piece) {
        return piece.buffer->data() == command.str().data();
    }));
    edit.home();
    edit.insert("ü");
    edit.home();
    EXPECT_EQ(edit.view(4).text, "üxxx");
    EXPECT_EQ(edit.text().substr(edit.text().size() - 6, 6), "the en");
}

// Bytes that are no UTF-8 on both sides of a deleted character may form one: the cursor
// stays at the start of a character.
TEST(LineEdit, DeletingBetweenStrayBytesLeavesTheCursorAtACharacter)
{
    LineEdit edit;
    edit.set("\xC3"
             "x\xA9");
    edit.home();
    edit.right();
    EXPECT_TRUE(edit.erase());
    EXPECT_EQ(edit.text(), "é");
    EXPECT_EQ(edit.length(), 1u);
    EXPECT_EQ(edit.cursor(), 0u);
    edit.right();
    EXPECT_EQ(edit.cursor(), 1u);
}

} // namespace
