// Shell quoting of names and paths, checked against the plain loop that quotes one byte at a
// time (ReferenceQuoting.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReferenceQuoting.h"
#include "long_text.h"
#include "quoting.h"
#include "selection.h"

namespace {

std::string quoted(const std::string& text)
{
    BString item(text.c_str());
    makeFolderSafe(&item);
    return item.String();
}

TEST(Quoting, EscapesTheFourSpecialBytesInsideDoubleQuotes)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"$HOME `id` \\n", "\"\\$HOME \\`id\\` \\\\n\""},
        {"$$$folderpath$$$", "\"\\$\\$\\$folderpath\\$\\$\\$\""},
        {"caf\xC3\xA9 \xE2\x80\xA6", "\"caf\xC3\xA9 \xE2\x80\xA6\""},
        {"line\nbreak 'single'", "\"line\nbreak 'single'\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quoted(c.in), c.out) << c.in;
}

// The quoting works on blocks of bytes, so a special byte is checked at every position of
// items of every length around the block sizes, against the plain loop.
TEST(Quoting, ASpecialByteAtAnyPositionOfAnyLength)
{
    for (size_t length = 0; length <= 80; length++) {
        std::string plain;
        for (size_t i = 0; i < length; i++)
            plain += static_cast<char>('a' + i % 26);
        // Nothing but special bytes, and every other byte special: several to a block.
        std::string all, every_other = plain;
        for (size_t i = 0; i < length; i++) {
            all += "\"$`\\"[i % 4];
            if (i % 2 == 1)
                every_other[i] = "$`\\\""[i / 2 % 4];
        }
        std::vector<std::string> items = {plain, all, every_other};
        for (size_t at = 0; at < length; at++) {
            for (char special : {'"', '$', '`', '\\'}) {
                std::string one = plain;
                one[at] = special;
                items.push_back(one);
                // A second one further on, past the end of the block the first one falls in.
                if (at + 17 < length) {
                    one[at + 17] = '$';
                    items.push_back(one);
                }
            }
        }
        selection_lists lists;
        std::string names, paths;
        for (const std::string& item : items) {
            EXPECT_EQ(quoted(item), quoted_byte_by_byte(item)) << item;
            lists.add(item, "/f/" + item);
            names += (names.empty() ? "" : " ") + quoted_byte_by_byte(item);
            paths += (paths.empty() ? "" : " ") + quoted_byte_by_byte("/f/" + item);
        }
        BString nameList, pathList;
        lists.finish(&nameList, &pathList);
        EXPECT_EQ(text_of(nameList), names) << length;
        EXPECT_EQ(text_of(pathList), paths) << length;
    }
}

// A string holds no NUL: an item that has one (it cannot come from the file system) ends the
// list there, as any text taken into a string does.
TEST(Quoting, ANulByteEndsTheList)
{
    for (size_t length : {1, 5, 12, 20, 40, 70}) {
        // In the middle, and in the last few bytes, after a special one.
        for (size_t at : {length / 2, length - 1}) {
            std::string item(length, 'x');
            item[at] = '\0';
            if (at > 0)
                item[at - 1] = '$';
            selection_lists lists;
            lists.add("first", "/first");
            lists.add(item, "/plain");
            BString nameList, pathList;
            lists.finish(&nameList, &pathList);
            std::string kept =
                "\"first\" \"" + std::string(at > 0 ? at - 1 : 0, 'x') + (at > 0 ? "\\$" : "");
            EXPECT_EQ(text_of(nameList), kept) << length << " " << at;
            EXPECT_STREQ(pathList.String(), "\"/first\" \"/plain\"");
        }
    }
}

} // namespace
