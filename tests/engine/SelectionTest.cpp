// The selection variables built from an add-on call's folder and references, and handed to a
// real shell: what a command receives must be exactly the names selected.
#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Display.h"
#include "EntryAccess.h"
#include "ReferenceQuoting.h"
#include "ScriptedDisplay.h"
#include "TestSupport.h"
#include "command_line.h"
#include "long_text.h"
#include "selection.h"

namespace {

// The tests turn paths into references, put them into a message and let get_selection make the
// variables from it. These are then either compared as text or expanded into a command whose
// output is read back.
class Selection : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::ScriptedDisplay::Options options;
        auto display = std::make_unique<kit::ScriptedDisplay>(options);
        // The raw pointer has to be taken before the move, which leaves display null. The
        // installed display is owned elsewhere; fDisplay only looks at its transcript.
        fDisplay = display.get();
        kit::install_display(std::move(display));
    }

    entry_ref ref(const std::string& path)
    {
        // A fatal assertion cannot be used in a function that returns a value, so a bad path is
        // reported here and the unset reference is still returned.
        entry_ref r;
        EXPECT_EQ(get_ref_for_path(path.c_str(), &r), B_OK) << path;
        return r;
    }

    // Runs the command on the selection with the real shell; answers what it wrote.
    std::string run(const std::string& command, const std::vector<std::string>& names)
    {
        // The message is built anew for each run because get_selection takes the refs out of it.
        // The command itself must redirect its output to "out" in the test folder, as that file is
        // what the caller gets back.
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
    // Each name holds something the shell would act on if it were quoted badly: blanks,
    // expansions, escapes, globs, separators, or a dash that looks like an option.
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
    // NUL is the separator because it is the one byte that no name can hold; one of the names
    // contains a line break, so lines would not do.
    std::string expected;
    for (const std::string& name : names)
        expected += name + '\0';
    // The path of the output file is quoted by the reference loop, so the redirection does not
    // depend on the quoting under test.
    EXPECT_EQ(
        run("printf '%s\\0' $$$filenamelist$$$ > " + quoted_byte_by_byte(fDir / "out"), names),
        expected);
    std::string paths;
    for (const std::string& name : names)
        paths += fDir / name + '\0';
    EXPECT_EQ(
        run("printf '%s\\0' $$$filepathlist$$$ > " + quoted_byte_by_byte(fDir / "out"), names),
        paths);
    std::string leaf = fDir.path().substr(fDir.path().rfind('/') + 1);
    EXPECT_EQ(run("printf '%s\\0' $$$foldername$$$ $$$folderpath$$$ > " +
                      quoted_byte_by_byte(fDir / "out"),
                  names),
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
    EXPECT_STREQ(vars.file_name_list()->String(), "\"a\" \"b c\" \"d\"");
    EXPECT_EQ(
        (*vars.file_path_list()),
        BString(
            ("\"" + fDir / "a" + "\" \"" + fDir / "b c" + "\" \"" + fDir / "d" + "\"").c_str()));
    // A message without refs is a success, not an error. The lists are then truly empty, not a
    // pair of quotes, so the command gets no empty argument: "ls " keeps only its trailing blank.
    // The folder variables are filled in all the same.
    BMessage none;
    selection_vars empty;
    ASSERT_TRUE(get_selection(ref(fDir.path()), &none, &empty));
    EXPECT_EQ(empty.file_name_list()->Length(), 0);
    EXPECT_EQ(empty.file_path_list()->Length(), 0);
    EXPECT_EQ(empty.folder_path, BString(quoted_byte_by_byte(fDir.path()).c_str()));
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
    // The folder passed is the root although the link lies elsewhere, so the listed path must come
    // from the reference itself. The root's name is an empty quoted string, while its path is a
    // single slash.
    ASSERT_TRUE(get_selection(ref("/"), &message, &vars));
    EXPECT_STREQ(vars.file_name_list()->String(), "\"link\"");
    EXPECT_EQ((*vars.file_path_list()), BString(quoted_byte_by_byte(fDir / "link").c_str()));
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
    // The detour resolves step by step: sub/.. is the test folder again, and linked leads to sub,
    // so the entry is sub/inner, the same file that the inner reference names.
    kit::EntryAccess::dir_path(detour) = fDir / "sub/../linked";
    ASSERT_EQ(unlink((fDir / "gone").c_str()), 0);
    BMessage message;
    for (const entry_ref* r : {&kept, &gone, &inner, &detour})
        message.AddRef("refs", r);
    selection_vars vars;
    ASSERT_TRUE(get_selection(ref(fDir.path()), &message, &vars));
    // Two references to one file give two items; duplicates are kept, in the order of the refs.
    EXPECT_STREQ(vars.file_name_list()->String(), "\"kept\" \"gone\" \"inner\" \"inner\"");
    EXPECT_EQ(text_of(*vars.file_path_list()), quoted_byte_by_byte(fDir / "kept") + " " +
                                                   quoted_byte_by_byte(fDir / "gone") + " " +
                                                   quoted_byte_by_byte(fDir / "sub/inner") + " " +
                                                   quoted_byte_by_byte(fDir / "sub/inner"));
}

TEST_F(Selection, AnEntryThatCannotBeResolvedStopsWithItsDiagnosticAndABeep)
{
    test::write_file(fDir / "first", "");
    BMessage message;
    entry_ref first = ref(fDir / "first");
    entry_ref gone(0, 0, "ghost");
    // The entry's folder itself does not exist, so no real path can be formed. This differs from a
    // deleted file in an existing folder, which is still listed.
    kit::EntryAccess::dir_path(gone) = fDir / "no-such-folder";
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
    // Of the three refs only the first was taken before the failure, which leaves two in the
    // message.
    EXPECT_EQ(count, 2) << "the ref taken before the failure stays removed";

    entry_ref badFolder(0, 0, "x");
    kit::EntryAccess::dir_path(badFolder) = fDir / "missing";
    test::CaptureStdout out2;
    // The message still holds the unresolvable ref, yet only the folder's diagnostic appears: the
    // folder is resolved before any ref is looked at.
    EXPECT_FALSE(get_selection(badFolder, &message, &vars));
    EXPECT_EQ(out2.text(), "entry_of_folder.SetTo(&dir_ref)B_ENTRY_NOT_FOUND \n");
}

} // namespace
