// Solvane called from the file manager: the real image through the add-on host, and two copies
// loaded into one process.
#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <Node.h>
#include <image.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Journey.h"

namespace {

using test::Journey;

// The transcript is compared exactly, so this text must match the alert byte for byte, odd
// spellings included. The doubled backslashes stand for a backslash and an n as the transcript
// shows them; only the last \n is a real line end. The script step alert "well" answers the label
// in the square brackets.
const char kMissingAlert[] =
    "alert \"Solvane can't read it's settings!\\n\\nInitially, there is no command set.\\nYou "
    "add one by double-clicking the icon of Solvane, and then entering the command.\\n\\nBtw, "
    "since Solvane is a single-command add-on, you may well rename it, giving it a suitable "
    "name, describing the action it performs.\\n\\nThe command is stored as an attibute to the "
    "add-on file, and is not even shared between copies. This way you can have several copies "
    "of Solvane, with different names/commands/shortcuts.\" [well]\n";

// Each test works on its own copy of the program, because a command is stored on the add-on file
// itself: storing one on the built program would leak into the other tests.
class SolvaneAddOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        fImage =
            test::copy_with_attributes(test::program("Solvane"), fJourney.folder() + "/Run it");
    }
    // Builds the line host, image, paths and runs it in the journey. The paths are relative to the
    // journey's files folder, where file() creates them. fImage is read at each call, so a test
    // that assigns another image redirects the calls after it. An alert that the add-on will show
    // needs its answer in the script.
    test::ProcessResult add_on(const std::vector<std::string>& paths,
                               const std::vector<std::string>& script = {})
    {
        std::vector<std::string> argv = {test::program("run-addon"), fImage};
        argv.insert(argv.end(), paths.begin(), paths.end());
        return fJourney.run(argv, script);
    }

    Journey fJourney;
    std::string fImage;
};

TEST_F(SolvaneAddOn, WithoutACommandTheAlertSaysHowToSetOneAndNothingRuns)
{
    test::write_file(fJourney.file("a"), "");
    test::ProcessResult result = add_on({"a"}, {"alert \"well\""});
    EXPECT_EQ(result.status, 0) << result.err;
    // B_ENTRY_NOT_FOUND means that the file was recognised but carries no command. A file that is
    // not recognised ends in B_NO_INIT instead, as the signature test shows.
    EXPECT_EQ(result.out, "my_app_node.GetAttrInfo()B_ENTRY_NOT_FOUND \n");
    EXPECT_EQ(fJourney.transcript,
              std::string(kMissingAlert) + "> alert \"well\"\nanswer \"well\"\n");
}

TEST_F(SolvaneAddOn, TheStoredCommandRunsOnTheSelectionThroughTheShell)
{
    // The last name is itself spelled like a placeholder. It must come out unchanged, which fails
    // if a later replacement also searches the names already inserted.
    for (const char* name : {"one", "two words", "-dash", "$$$foldername$$$"})
        test::write_file(fJourney.file(name), "");
    // The shell's printf repeats its format for each argument, so the brackets show where one
    // argument ends and the next begins. Four names and the folder name give five <...> groups,
    // and "two words" stays within one of them.
    test::store_command(fImage, "printf '<%s>' $$$filenamelist$$$ $$$foldername$$$; printf "
                                "'[%s]' $$$filepathlist$$$ $$$folderpath$$$");
    test::ProcessResult result = add_on({"one", "two words", "-dash", "$$$foldername$$$"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::string dir = fJourney.files();
    EXPECT_EQ(result.out, "<one><two words><-dash><$$$foldername$$$><files>[" + dir + "/one][" +
                              dir + "/two words][" + dir + "/-dash][" + dir +
                              "/$$$foldername$$$][" + dir + "]");
    EXPECT_EQ(fJourney.transcript, "") << "nothing is shown";
}

TEST_F(SolvaneAddOn, EmptyCommandAnyTypeAndNoSelection)
{
    // The attribute exists but holds no text. No script is given, since an empty command must end
    // quietly, unlike a missing one, which raises the alert.
    test::store_command(fImage, "");
    test::ProcessResult result = add_on({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(fJourney.transcript, "") << "an empty command is no missing command";

    test::store_command(fImage, "echo \"[$$$filenamelist$$$]\" $$$foldername$$$", 'RAWT');
    result = add_on({});
    EXPECT_EQ(result.out, "[] files\n") << "run from the working directory, any type is read";
}

TEST_F(SolvaneAddOn, OnlyAFileCarryingExactlyTheSignatureHasACommand)
{
    test::store_command(fImage, "echo ran");
    const std::string signature = "application/x-vnd.Ovelsted-Solvane";
    struct Case {
        std::string value; // of BEOS:APP_SIG, NUL included where wanted
        bool runs;
    };
    // The comparison covers the terminating NUL: the right text without it is refused, as are one
    // character more and one character less.
    const Case cases[] = {
        {signature + '\0', true},
        {signature + "x" + '\0', false},
        {signature, false}, // no NUL
        {signature.substr(0, signature.size() - 1) + '\0', false},
    };
    for (const Case& c : cases) {
        BNode node(fImage.c_str());
        // The length is passed explicitly because a string's size() counts a NUL appended to it,
        // so the attribute gets the NUL only in the cases that include one.
        ASSERT_EQ(node.WriteAttr("BEOS:APP_SIG", 'MIMS', 0, c.value.data(), c.value.size()),
                  static_cast<ssize_t>(c.value.size()));
        test::ProcessResult result = add_on(
            {}, c.runs ? std::vector<std::string>{} : std::vector<std::string>{"alert \"well\""});
        EXPECT_EQ(result.out, c.runs ? "ran\n" : "my_app_node.GetAttrInfo()B_NO_INIT \n")
            << c.value;
    }
    // Without the attribute the file answers the signature embedded in it.
    BNode node(fImage.c_str());
    ASSERT_EQ(node.RemoveAttr("BEOS:APP_SIG"), B_OK);
    EXPECT_EQ(add_on({}).out, "ran\n");
}

TEST_F(SolvaneAddOn, CopiesCarryTheirOwnCommandsAndAPlainCopyNone)
{
    // The second copy is made before any command is stored, so neither file can have inherited the
    // other's command.
    std::string other = test::copy_with_attributes(fImage, fJourney.folder() + "/Other");
    test::store_command(fImage, "echo first");
    test::store_command(other, "echo second");
    EXPECT_EQ(add_on({}).out, "first\n");
    fImage = other;
    EXPECT_EQ(add_on({}).out, "second\n");
    fImage = fJourney.folder() + "/Plain";
    // A plain cp leaves extended attributes behind, so this copy loses the command that its source
    // holds at this point.
    ASSERT_EQ(test::run_process({"/bin/cp", other, fImage}).status, 0);
    test::ProcessResult result = add_on({}, {"alert \"well\""});
    EXPECT_EQ(result.out, "my_app_node.GetAttrInfo()B_ENTRY_NOT_FOUND \n")
        << "the copy is found as itself, and has no command";
}

// A copy made without attributes, given a command by its own editor, runs that command when
// called from the file manager.
TEST_F(SolvaneAddOn, APlainCopyEditedByItsOwnWindowRunsItsCommand)
{
    fImage = fJourney.folder() + "/Plain copy";
    ASSERT_EQ(test::run_process({"/bin/cp", test::program("Solvane"), fImage}).status, 0);
    BNode plain(fImage.c_str());
    char value[64];
    // Makes sure that the copy starts without a command; otherwise the run at the end could pass
    // on an inherited one.
    ASSERT_EQ(plain.ReadAttr("sv:command", 'CSTR', 0, value, sizeof(value)), B_ENTRY_NOT_FOUND);
    // Here the image is started directly as a program, not through the host, and so opens its
    // editor. The script finds the window by the file's name, types into its first field and
    // saves, which must put the command on this very file.
    test::ProcessResult edited = fJourney.run({fImage}, {"window \"Plain copy\"",
                                                         "type \"Plain copy\" #1 \"echo edited "
                                                         "$$$filenamelist$$$\"",
                                                         "press \"Plain copy\" \"Save\""});
    ASSERT_EQ(edited.status, 0) << edited.err;
    test::write_file(fJourney.file("x y"), "");
    test::ProcessResult result = add_on({"x y"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "edited x y\n");
    EXPECT_EQ(fJourney.transcript, "");
}

// Each name has 113 to 116 characters, so the 1200 names come to 138090 bytes even before folders,
// quotes and blanks are added. That is more than the 131072 bytes Linux usually allows for a
// single argument, so the expanded line cannot be handed to a shell as one argument. The command
// prints one path to a line, and the count shows that none was lost.
TEST_F(SolvaneAddOn, ALineLongerThanOneShellArgumentRunsWhole)
{
    std::vector<std::string> names;
    for (int i = 0; i < 1200; i++) {
        names.push_back("file number " + std::to_string(i) + std::string(100, 'x'));
        test::write_file(fJourney.file(names.back()), "");
    }
    test::store_command(fImage, "printf '%s\\n' $$$filepathlist$$$ | wc -l");
    test::ProcessResult result = add_on(names);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "1200\n");
}

TEST(AddOnHost, BadInputIsRefusedBeforeAnythingIsLoaded)
{
    Journey journey;
    test::write_file(journey.file("text"), "not an image");
    std::string host = test::program("run-addon");
    struct Case {
        std::vector<std::string> argv;
        const char* says;
    };
    const Case cases[] = {
        {{host}, "usage: run-addon IMAGE [--folder DIR] [PATH...]"},
        {{host, journey.file("missing")}, "missing: No such file or directory"},
        {{host, test::program("Solvane"), "ghost"}, "run-addon: ghost: No such file or directory"},
        {{host, journey.file("text")}, "cannot load"},
        {{host, test::build_dir() + "/platform/libkits.so"}, "it has no process_refs"},
        {{host, test::program("Solvane"), "--folder", journey.file("text")}, "not a directory"},
    };
    // The messages contain paths that differ from run to run, so only a fixed part is searched
    // for. Each refusal must also give status 2 and leave standard output empty.
    for (const Case& c : cases) {
        test::ProcessResult result = journey.run(c.argv);
        EXPECT_EQ(result.status, 2) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << c.says;
    }
}

// Two copies loaded into one process at the same time: each runs its own command.
TEST(SolvaneCopies, EachLoadedCopyRunsItsOwnCommand)
{
    Journey journey;
    // Two separate files are needed: loading one path twice would normally give the same image
    // again, and each command belongs to its file.
    std::string first =
        test::copy_with_attributes(test::program("Solvane"), journey.folder() + "/A");
    std::string second =
        test::copy_with_attributes(test::program("Solvane"), journey.folder() + "/B");
    std::string out = journey.file("out");
    test::store_command(first, "echo A >> " + out);
    test::store_command(second, "echo B >> " + out);
    using entry = void (*)(entry_ref, BMessage*, void*);
    // A failed load gives a negative error code instead of an image id, hence the checks for
    // values above zero.
    image_id images[2] = {load_add_on(first.c_str()), load_add_on(second.c_str())};
    ASSERT_GT(images[0], 0);
    ASSERT_GT(images[1], 0);
    // The order B, A, B differs from the loading order and returns to B after A has run, so state
    // shared between the images would show up as a wrong letter in the file.
    for (image_id image : {images[1], images[0], images[1]}) {
        void* symbol = nullptr;
        ASSERT_EQ(get_image_symbol(image, "process_refs", B_SYMBOL_TYPE_TEXT, &symbol), B_OK);
        entry_ref folder;
        ASSERT_EQ(get_ref_for_path(journey.files().c_str(), &folder), B_OK);
        BMessage message(B_REFS_RECEIVED);
        // The message carries no refs, which is a valid empty selection. The output is read
        // straight after the loop, so each call must have finished its command before it returns.
        reinterpret_cast<entry>(symbol)(folder, &message, nullptr);
    }
    EXPECT_EQ(test::read_file(out), "B\nA\nB\n");
    // The images are unloaded only after the last call, because the symbols point into their code.
    unload_add_on(images[0]);
    unload_add_on(images[1]);
}

} // namespace

// On a file system that keeps no user attributes (ramfs) there is no command to read or to
// store: Solvane still finds its own file (its signature comes from the image itself), shows
// the usual alerts, and says on standard error what the real cause is. Kestrune, which keeps
// plain files, works there as anywhere.
TEST(NoAttributes, SolvaneSaysWhyBesideItsAlertsAndKestruneWorksAsEver)
{
    test::MountedFolder ramfs("ramfs");
    // Mounting may not be possible where the tests run; the test is then skipped, not failed.
    if (!ramfs.mounted())
        GTEST_SKIP() << ramfs.skip_reason();
    Journey journey;
    std::string image = ramfs / "Run it";
    ASSERT_EQ(test::run_process({"/bin/cp", test::program("Solvane"), image}).status, 0);
    test::write_file(journey.file("a"), "");
    const std::string why = "Solvane: " + image +
                            " is on a file system that keeps no extended attributes, where "
                            "Solvane keeps its command; copy it to another file system to give "
                            "it one.\n";

    test::ProcessResult called =
        journey.run({test::program("run-addon"), image, "a"}, {"alert \"well\""});
    EXPECT_EQ(called.status, 0) << called.err;
    // The output stops after the call's name, without the error name and line end that a missing
    // command gives on other file systems.
    EXPECT_EQ(called.out, "my_app_node.GetAttrInfo()");
    EXPECT_EQ(called.err, why);
    EXPECT_EQ(journey.transcript,
              std::string(kMissingAlert) + "> alert \"well\"\nanswer \"well\"\n");

    // The save fails here, so the script needs one more step than a normal edit to answer the
    // alert that follows.
    test::ProcessResult edited =
        journey.run({image}, {"window \"Run it\"", "type \"Run it\" #1 \"echo hi\"",
                              "press \"Run it\" \"Save\"", "alert \"Ok\""});
    EXPECT_EQ(edited.status, 0) << edited.err;
    EXPECT_EQ(edited.err, why + why) << "once for the read, once for the save";
    EXPECT_NE(journey.transcript.find("alert \"It seems like Solvane couldn't save properly."),
              std::string::npos)
        << journey.transcript;

    std::string settings = ramfs / "settings";
    ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
    // mkdir makes one level at a time, so the settings folder has to exist first.
    ASSERT_EQ(mkdir((settings + "/Ovelsted-Kestrune").c_str(), 0700), 0);
    test::write_file(settings + "/Ovelsted-Kestrune/greet", "echo hello $$$filenamelist$$$");
    // The menu item carries the name of the settings file, and the file's content is the command.
    // The environment entry points the program to the settings on the ramfs.
    test::ProcessResult kestrune =
        journey.run({test::program("run-addon"), test::program("Kestrune"), "a"},
                    {"menu \"greet\""}, {"XDG_CONFIG_HOME=" + settings});
    EXPECT_EQ(kestrune.status, 0) << kestrune.err;
    EXPECT_EQ(kestrune.out, "hello a\n");
    EXPECT_EQ(kestrune.err, "");
}
