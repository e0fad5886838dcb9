// The scripted user's language.
#include <gtest/gtest.h>

#include "Script.h"

namespace {

using kit::script::Verb;

TEST(Script, ParsesEachActionShape)
{
    // One script line and the fields it must fill. What the line does not set is expected to stay
    // at "" or 0. A first argument may be given by label or as #N.
    struct Case {
        const char* line;
        Verb verb;
        const char* title;
        const char* first;
        int32 firstIndex;
        const char* text;
    };
    // Blanks before press are skipped, while those inside its quoted title belong to the title.
    // The escapes \" and \n of the script arrive in the text as a plain quote and a line feed, and
    // \x01 as a single byte.
    const Case cases[] = {
        {"alert \"Oh shit\"", Verb::Alert, "", "Oh shit", 0, ""},
        {"menu #3", Verb::Menu, "", "", 3, ""},
        {"  press \"Save As...       \" \"Save\"  ", Verb::Press, "Save As...       ", "Save", 0,
         ""},
        {"type \"Kestrune\" #1 \"ls \\\"$$$filenamelist$$$\\\"\\n\"", Verb::Type, "Kestrune", "", 1,
         "ls \"$$$filenamelist$$$\"\n"},
        {"choose \"K\" \"Commands\" \"Edit\xE2\x80\xA6\"", Verb::Choose, "K", "Commands", 0, ""},
        {"type \"K\" \"\" \"\\x01\\t\"", Verb::Type, "K", "", 0, "\x01\t"},
    };
    for (const Case& c : cases) {
        std::optional<kit::script::Action> action;
        kit::Result parsed = kit::script::parse_line(c.line, 7, &action);
        // Asserted before the rest, because the checks below read through the optional.
        ASSERT_TRUE(action.has_value()) << c.line << ": " << parsed.reason();
        EXPECT_EQ(action->verb, c.verb) << c.line;
        EXPECT_EQ(action->title, c.title) << c.line;
        EXPECT_EQ(action->first.label, c.first) << c.line;
        EXPECT_EQ(action->first.index, c.firstIndex) << c.line;
        EXPECT_EQ(action->text, c.text) << c.line;
        // The line number is the caller's: the 7 passed in above comes back in the action.
        EXPECT_EQ(action->line, 7);
    }
    // These shapes fill fields the table has no column for: the second target, the what-code and
    // the coordinates.
    std::optional<kit::script::Action> choose, send, move;
    ASSERT_TRUE(kit::script::parse_line("choose \"K\" \"Commands\" #2", 1, &choose).is_done());
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->second.index, 2);
    ASSERT_TRUE(kit::script::parse_line("send \"K\" 'quit'", 1, &send).is_done());
    ASSERT_TRUE(send);
    // The four characters must pack into the value the compiler gives the constant, 0x71756974
    // with GCC and Clang.
    EXPECT_EQ(send->code, static_cast<uint32>('quit'));
    ASSERT_TRUE(kit::script::parse_line("move \"K\" -20 30.5", 1, &move).is_done());
    ASSERT_TRUE(move);
    EXPECT_EQ(move->x, -20);
    EXPECT_EQ(move->y, 30.5f);
}

TEST(Script, CommentsAndBlankLinesAreNoActions)
{
    // A line without an action is a success that leaves the optional empty, so a caller has to
    // look at both.
    for (const char* line : {"", "   ", "# press \"K\" \"Save\"", "\t# note"}) {
        std::optional<kit::script::Action> action;
        EXPECT_TRUE(kit::script::parse_line(line, 1, &action).is_done()) << line;
        EXPECT_FALSE(action.has_value()) << line;
    }
}

TEST(Script, SyntaxErrorsSayWhatIsWrong)
{
    struct Case {
        const char* line;
        const char* error;
    };
    // Arguments count from 1 with the title as the first, so in move the word left is argument 2.
    // nan, -inf and 1e999, which overflows, get an error of their own that repeats them as
    // written.
    const Case cases[] = {
        {"push \"K\" \"Save\"", "unknown action \"push\""},
        {"press \"K\"", "press takes 2 argument(s)"},
        {"press K \"Save\"", "press: argument 1 must be a window title in quotes"},
        {"type \"K\" #1 \"open", "unterminated string"},
        {"send \"K\" 'qt'", "a what-code is four characters between single quotes"},
        {"menu #0", "#N needs a number from 1 up"},
        {"move \"K\" left 3", "move: argument 2 must be a number"},
        {"resize \"K\" 100 nan", "resize: argument 3 must be a finite number, not nan"},
        {"move \"K\" -inf 3", "move: argument 2 must be a finite number, not -inf"},
        {"resize \"K\" 1e999 5", "resize: argument 2 must be a finite number, not 1e999"},
        {"alert \"a\\q\"", "unknown escape \\q"},
    };
    for (const Case& c : cases) {
        std::optional<kit::script::Action> action;
        kit::Result parsed = kit::script::parse_line(c.line, 1, &action);
        EXPECT_TRUE(parsed.is_fail()) << c.line;
        EXPECT_FALSE(action.has_value()) << c.line;
        EXPECT_EQ(parsed.reason(), c.error) << c.line;
    }
    std::vector<kit::script::Action> actions;
    kit::Result parsed = kit::script::parse_script("window \"K\"\n\nclose K\n", &actions);
    EXPECT_TRUE(parsed.is_fail());
    EXPECT_EQ(parsed.reason(), "line 3: close: argument 1 must be a window title in quotes");
}

TEST(Script, QuotingRoundTripsThroughTheParser)
{
    // Quotes, a backslash, control characters and the UTF-8 bytes of an ellipsis: whatever quote
    // escapes, parse_line must turn back byte for byte.
    for (std::string text : {std::string("plain"), std::string("a \"b\" \\c\n\t\x01\x7f"),
                             std::string("Edit\xE2\x80\xA6")}) {
        std::optional<kit::script::Action> action;
        kit::Result parsed =
            kit::script::parse_line("alert " + kit::script::quote(text), 1, &action);
        ASSERT_TRUE(action) << parsed.reason();
        EXPECT_EQ(action->first.label, text);
    }
}

} // namespace
