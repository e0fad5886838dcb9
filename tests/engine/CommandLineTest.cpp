// The insertion of the selection variables into a command text.
#include <gtest/gtest.h>

#include <string>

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
TEST(Replace, TheLineIsWhatTheFourPassesMakeOfTheWholeText)
{
    const std::string long_list = "\"" + std::string(3 << 20, 'n') + "\"";
    const char* const commands[] = {
        "",
        "no placeholder at all",
        "echo $$$ $$$x$$$ $$$filenamelis$$$",
        "$$$filenamelist$$$",
        "$$$folder$$$filenamelist$$$path$$$", // an empty list joins a later placeholder
        "$$$filenamelist$$$$$$filepathlist$$$$$$foldername$$$$$$folderpath$$$",
        "cp $$$filepathlist$$$ /backup/$$$foldername$$$ && echo $$$filenamelist$$$ $$$folderpath",
    };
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

} // namespace
