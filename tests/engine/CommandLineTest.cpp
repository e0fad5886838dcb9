// The insertion of the selection variables into a command text.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ReferenceQuoting.h"
#include "command_line.h"

namespace {

TEST(Replace, EveryOccurrenceOnceAndNothingElse)
{
    struct Case {
        const char* text;
        const char* placeholder;
        const char* value;
        const char* out;
    };
    const Case cases[] = {
        {"ls $$$filenamelist$$$", "$$$filenamelist$$$", "", "ls "},
        {"a$$$x$$$b$$$x$$$c", "$$$x$$$", "[v]", "a[v]b[v]c"},
        {"\"$$$x$$$\"glued$$$x$$$", "$$$x$$$", "1", "\"1\"glued1"},
        {"no placeholder", "$$$x$$$", "v", "no placeholder"},
        {"$$$X$$$ $$$x$$ $$x$$$", "$$$x$$$", "v", "$$$X$$$ $$$x$$ $$x$$$"},
        {"$$$x$$$", "$$$x$$$", "again $$$x$$$", "again $$$x$$$"}, // not searched again
        {"$$$$x$$$$$x$$$", "$$$x$$$", "", "$$$x$$$"},             // what joining forms stays
        {"", "$$$x$$$", "v", ""},
    };
    for (const Case& c : cases) {
        BString text(c.text);
        str_replace(&text, c.placeholder, c.value);
        EXPECT_STREQ(text.String(), c.out) << c.text;
    }
}

TEST(Replace, TheFourPassesRunInOrderAndNeverReplaceInsertedText)
{
    BString command("A $$$filenamelist$$$ B $$$filepathlist$$$ C $$$foldername$$$ D "
                    "$$$folderpath$$$ $$$filenamelist$$$");
    insert_variables(&command, BString("\"n\""), BString("\"\\$\\$\\$folderpath\\$\\$\\$\""),
                     BString("\"f\""), BString("\"/p\""));
    EXPECT_STREQ(command.String(),
                 "A \"n\" B \"\\$\\$\\$folderpath\\$\\$\\$\" C \"f\" D \"/p\" \"n\"");
}

// The line is written in place from the command's pieces and the values: every command gives
// what the four passes of str_replace give on the whole text, one after the other.
const char* const kCommands[] = {
    "",
    "no placeholder at all",
    "echo $$$ $$$x$$$ $$$filenamelis$$$",
    "$$$filenamelist$$$",
    "$$$folder$$$filenamelist$$$path$$$", // an empty list joins a later placeholder
    "$$$filenamelist$$$$$$filepathlist$$$$$$foldername$$$$$$folderpath$$$",
    "cp $$$filepathlist$$$ /backup/$$$foldername$$$ && echo $$$filenamelist$$$ $$$folderpath",
};

TEST(Replace, TheLineIsWhatTheFourPassesMakeOfTheWholeText)
{
    const std::string long_list = "\"" + std::string(3 << 20, 'n') + "\"";
    const auto& commands = kCommands;
    struct Values {
        std::string names, paths;
    };
    const Values values[] = {{"", ""}, {"\"a b\"", "\"/f/a b\""}, {long_list, long_list + "p"}};
    for (const char* command : commands) {
        for (const Values& v : values) {
            BString expected(command);
            str_replace(&expected, "$$$filenamelist$$$", v.names.c_str());
            str_replace(&expected, "$$$filepathlist$$$", v.paths.c_str());
            str_replace(&expected, "$$$foldername$$$", "\"f\"");
            str_replace(&expected, "$$$folderpath$$$", "\"/f\"");
            BString line(command);
            insert_variables(&line, BString(v.names.c_str()), BString(v.paths.c_str()),
                             BString("\"f\""), BString("\"/f\""));
            EXPECT_TRUE(line == expected) << command << " with names of " << v.names.size();
            EXPECT_EQ(line.String()[line.Length()], '\0');
        }
    }
}

// A string's length is an int32: a line of more than 2 GiB cannot be made, and is refused as
// memory that cannot be had is, before any of it is written (here 2100 times a list of 1 MiB).
TEST(Replace, ALineLongerThanAStringHoldsIsRefused)
{
    BString command;
    for (int i = 0; i < 2100; i++)
        command << "$$$filenamelist$$$ ";
    const BString list(("\"" + std::string((1 << 20) - 2, 'n') + "\"").c_str());
    EXPECT_THROW(insert_variables(&command, list, BString(), BString(), BString()),
                 std::length_error);
    BString fits("$$$filenamelist$$$ $$$filenamelist$$$");
    insert_variables(&fits, list, BString(), BString(), BString());
    EXPECT_EQ(fits.Length(), 2 * list.Length() + 1);
}

// A selection's lists go into the line straight from its quoted entries, its paths written as
// the folder's quoted path and each quoted name: the line is what the passes make with the
// lists quoted byte by byte. Entries of the folder and of others, names with a special byte
// before, on and after a block's edge, an empty name, and a name whose NUL ends its list.
TEST(Replace, ASelectionsListsAreWrittenIntoTheLineAsTheirQuotedText)
{
    struct Entry {
        std::string name, path;
    };
    const std::string folder = "/home/u/$weird `dir`/";
    const std::vector<std::vector<Entry>> selections = {
        {},
        {{"a b", folder + "a b"}},
        {{"x$", folder + "x$"},
         {"0123456789abcde\"", folder + "0123456789abcde\""},
         {"0123456789abcdef\\tail", folder + "0123456789abcdef\\tail"},
         {"other", "/elsewhere/other"},
         {"", "/"},
         {std::string(70, 'l') + "`", folder + std::string(70, 'l') + "`"}},
        {{"first", folder + "first"}, {std::string("cut\0here", 8), folder + "cut"}},
    };
    for (const char* command : kCommands) {
        for (const std::vector<Entry>& selection : selections) {
            selection_vars vars;
            std::string names, paths;
            bool cut = false;
            for (const Entry& e : selection) {
                vars.entries.add(e.name, e.path);
                std::string name = e.name.substr(0, e.name.find('\0'));
                if (!cut) {
                    names += (names.empty() && &e == &selection.front() ? "" : " ") +
                             quoted_byte_by_byte(name);
                    // A string ends at its NUL: the rest of the list is gone.
                    if (name.size() != e.name.size()) {
                        names.resize(names.size() - 1);
                        cut = true;
                    }
                }
                paths += (paths.empty() ? "" : " ") + quoted_byte_by_byte(e.path);
            }
            vars.folder_name = "\"f\"";
            vars.folder_path = "\"/f\"";
            BString expected(command);
            str_replace(&expected, "$$$filenamelist$$$", names.c_str());
            str_replace(&expected, "$$$filepathlist$$$", paths.c_str());
            str_replace(&expected, "$$$foldername$$$", "\"f\"");
            str_replace(&expected, "$$$folderpath$$$", "\"/f\"");
            BString line(command);
            insert_variables(&line, vars);
            EXPECT_TRUE(line == expected)
                << command << " with " << selection.size() << " entries:\n"
                << line.String() << "\n"
                << expected.String();
            EXPECT_EQ(line.String()[line.Length()], '\0');
        }
    }
}

} // namespace
