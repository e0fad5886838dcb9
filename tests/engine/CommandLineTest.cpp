// From a selection to the line the shell runs, checked with a real shell: what a command
// receives must be exactly the names selected.
#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Display.h"
#include "ScriptedDisplay.h"
#include "TestSupport.h"
#include "command_line.h"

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
// items of every length around the block sizes, against quoting one byte at a time.
TEST(Quoting, ASpecialByteAtAnyPositionOfAnyLength)
{
    auto by_bytes = [](const std::string& item) {
        std::string out = "\"";
        for (char c : item) {
            if (c == '"' || c == '$' || c == '`' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    };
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
            EXPECT_EQ(quoted(item), by_bytes(item)) << item;
            lists.add(item, "/f/" + item);
            names += (names.empty() ? "" : " ") + by_bytes(item);
            paths += (paths.empty() ? "" : " ") + by_bytes("/f/" + item);
        }
        selection_vars vars;
        lists.finish(&vars);
        EXPECT_EQ(vars.file_name_list.View(), names) << length;
        EXPECT_EQ(vars.file_path_list.View(), paths) << length;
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
            selection_vars vars;
            lists.finish(&vars);
            std::string kept =
                "\"first\" \"" + std::string(at > 0 ? at - 1 : 0, 'x') + (at > 0 ? "\\$" : "");
            EXPECT_EQ(vars.file_name_list.View(), kept) << length << " " << at;
            EXPECT_STREQ(vars.file_path_list.String(), "\"/first\" \"/plain\"");
        }
    }
}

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

class Selection : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::ScriptedDisplay::Options options;
        auto display = std::make_unique<kit::ScriptedDisplay>(options);
        fDisplay = display.get();
        kit::install_display(std::move(display));
    }

    entry_ref ref(const std::string& path)
    {
        entry_ref r;
        EXPECT_EQ(get_ref_for_path(path.c_str(), &r), B_OK) << path;
        return r;
    }

    // Runs the command on the selection with the real shell; answers what it wrote.
    std::string run(const std::string& command, const std::vector<std::string>& names)
    {
        BMessage message(B_REFS_RECEIVED);
        for (const std::string& name : names) {
            entry_ref r = ref(fDir / name);
            message.AddRef("refs", &r);
        }
        selection_vars vars;
        EXPECT_TRUE(get_selection(ref(fDir.path()), &message, &vars));
        EXPECT_FALSE(message.HasData("refs", B_REF_TYPE)) << "the refs are consumed";
        expand_and_run(BString(command.c_str()), vars);
        return test::read_file(fDir / "out");
    }

    test::TempDir fDir;
    kit::ScriptedDisplay* fDisplay;
};

TEST_F(Selection, TheShellHandsEveryNameOverByteForByte)
{
    const std::vector<std::string> names = {
        "plain",
        "two words",
        "quote\"d",
        "dollar$HOME",
        "grave`id`",
        "back\\slash",
        "new\nline",
        "-leading-dash",
        "caf\xC3\xA9 \xE2\x80\xA6",
        "$$$folderpath$$$",
        "'single'",
        "*glob?",
        "semi;colon && more",
    };
    for (const std::string& name : names)
        test::write_file(fDir / name, "x");
    std::string expected;
    for (const std::string& name : names)
        expected += name + '\0';
    EXPECT_EQ(run("printf '%s\\0' $$$filenamelist$$$ > " + quoted(fDir / "out"), names), expected);
    std::string paths;
    for (const std::string& name : names)
        paths += fDir / name + '\0';
    EXPECT_EQ(run("printf '%s\\0' $$$filepathlist$$$ > " + quoted(fDir / "out"), names), paths);
    std::string leaf = fDir.path().substr(fDir.path().rfind('/') + 1);
    EXPECT_EQ(
        run("printf '%s\\0' $$$foldername$$$ $$$folderpath$$$ > " + quoted(fDir / "out"), names),
        leaf + '\0' + fDir.path() + '\0');
}

TEST_F(Selection, ListsJoinWithSingleBlanksAndAnEmptySelectionGivesEmptyLists)
{
    for (const char* name : {"a", "b c", "d"})
        test::write_file(fDir / name, "");
    BMessage message;
    for (const char* name : {"a", "b c", "d"}) {
        entry_ref r = ref(fDir / name);
        message.AddRef("refs", &r);
    }
    selection_vars vars;
    ASSERT_TRUE(get_selection(ref(fDir.path()), &message, &vars));
    EXPECT_STREQ(vars.file_name_list.String(), "\"a\" \"b c\" \"d\"");
    EXPECT_EQ(
        vars.file_path_list,
        BString(
            ("\"" + fDir / "a" + "\" \"" + fDir / "b c" + "\" \"" + fDir / "d" + "\"").c_str()));
    BMessage none;
    selection_vars empty;
    ASSERT_TRUE(get_selection(ref(fDir.path()), &none, &empty));
    EXPECT_EQ(empty.file_name_list.Length(), 0);
    EXPECT_EQ(empty.file_path_list.Length(), 0);
    EXPECT_EQ(empty.folder_path, BString(quoted(fDir.path()).c_str()));
    BString command("ls $$$filenamelist$$$");
    insert_variables(&command, empty);
    EXPECT_STREQ(command.String(), "ls ");
}

TEST_F(Selection, ALinkIsListedUnderItsOwnNameAndTheRootHasAnEmptyName)
{
    test::write_file(fDir / "target", "");
    ASSERT_EQ(symlink((fDir / "target").c_str(), (fDir / "link").c_str()), 0);
    BMessage message;
    entry_ref r = ref(fDir / "link");
    message.AddRef("refs", &r);
    selection_vars vars;
    ASSERT_TRUE(get_selection(ref("/"), &message, &vars));
    EXPECT_STREQ(vars.file_name_list.String(), "\"link\"");
    EXPECT_EQ(vars.file_path_list, BString(quoted(fDir / "link").c_str()));
    EXPECT_STREQ(vars.folder_name.String(), "\"\"");
    EXPECT_STREQ(vars.folder_path.String(), "\"/\"");
}

// The references are made, then the file system changes before the add-on takes them: an
// entry that is gone is still listed (an entry need not exist), and a reference whose folder
// path is not in its real form names the entry by its real path all the same.
TEST_F(Selection, AVanishedEntryIsListedAndEveryReferenceByItsRealPath)
{
    test::write_file(fDir / "kept", "");
    test::write_file(fDir / "gone", "");
    ASSERT_EQ(mkdir((fDir / "sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("sub", (fDir / "linked").c_str()), 0);
    test::write_file(fDir / "sub/inner", "");
    entry_ref kept = ref(fDir / "kept");
    entry_ref gone = ref(fDir / "gone");
    entry_ref inner = ref(fDir / "linked/inner");
    // Put together by hand, with a detour and a link in its folder's path.
    entry_ref detour(kept.device, kept.directory, "inner");
    detour.dir_path = fDir / "sub/../linked";
    ASSERT_EQ(unlink((fDir / "gone").c_str()), 0);
    BMessage message;
    for (const entry_ref* r : {&kept, &gone, &inner, &detour})
        message.AddRef("refs", r);
    selection_vars vars;
    ASSERT_TRUE(get_selection(ref(fDir.path()), &message, &vars));
    EXPECT_STREQ(vars.file_name_list.String(), "\"kept\" \"gone\" \"inner\" \"inner\"");
    EXPECT_EQ(vars.file_path_list.View(), quoted(fDir / "kept") + " " + quoted(fDir / "gone") +
                                              " " + quoted(fDir / "sub/inner") + " " +
                                              quoted(fDir / "sub/inner"));
}

TEST_F(Selection, AnEntryThatCannotBeResolvedStopsWithItsDiagnosticAndABeep)
{
    test::write_file(fDir / "first", "");
    BMessage message;
    entry_ref first = ref(fDir / "first");
    entry_ref gone(0, 0, "ghost");
    gone.dir_path = fDir / "no-such-folder";
    entry_ref third = ref(fDir / "first");
    message.AddRef("refs", &first);
    message.AddRef("refs", &gone);
    message.AddRef("refs", &third);
    selection_vars vars;
    test::CaptureStdout out;
    EXPECT_FALSE(get_selection(ref(fDir.path()), &message, &vars));
    EXPECT_EQ(out.text(), "filepath_entry.SetTo(&dir_ref)B_ENTRY_NOT_FOUND \n");
    EXPECT_EQ(fDisplay->transcript(), "beep\n");
    type_code type;
    int32 count = 0;
    ASSERT_EQ(message.GetInfo("refs", &type, &count), B_OK);
    EXPECT_EQ(count, 2) << "the ref taken before the failure stays removed";

    entry_ref badFolder(0, 0, "x");
    badFolder.dir_path = fDir / "missing";
    test::CaptureStdout out2;
    EXPECT_FALSE(get_selection(badFolder, &message, &vars));
    EXPECT_EQ(out2.text(), "entry_of_folder.SetTo(&dir_ref)B_ENTRY_NOT_FOUND \n");
}

} // namespace
