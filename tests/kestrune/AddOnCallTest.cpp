// Kestrune's add-on entry called in this process, as the file manager calls it: the call and
// the scripted user run at the same time, so the test can act between the menu and the choice.
#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <image.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "KestruneFixture.h"

namespace {

using process_refs_t = void (*)(entry_ref, BMessage*, void*);

// Loads the add-on afresh for each test and calls its entry as the file manager would. start runs
// the call on a thread of its own, the test then acts as the user through the fixture, and
// finished waits for the call and joins the thread, after which start may be used again.
class AddOnCall : public ktest::KestruneTest {
protected:
    void SetUp() override
    {
        KestruneTest::SetUp();
        // The program file itself is loaded as the add-on. load_add_on returns a negative error
        // code on failure, which the next check catches.
        fImage = load_add_on((test::build_dir() + "/bin/Kestrune").c_str());
        ASSERT_GT(fImage, 0);
        void* entry = nullptr;
        void* status = nullptr;
        ASSERT_EQ(get_image_symbol(fImage, "process_refs", B_SYMBOL_TYPE_TEXT, &entry), B_OK);
        ASSERT_EQ(get_image_symbol(fImage, "status", B_SYMBOL_TYPE_DATA, &status), B_OK);
        fEntry = reinterpret_cast<process_refs_t>(entry);
        // Points at the add-on's own variable inside the loaded image, so it shows the current
        // value after each call and is valid until the image is unloaded.
        fStatus = static_cast<status_t*>(status);
    }

    void TearDown() override
    {
        KestruneTest::TearDown();
        // The thread runs code of the image, so it has to end before unload_add_on. Destroying a
        // std::thread that is still joinable would also end the whole process.
        if (fCall.joinable())
            fCall.join();
        if (fImage > 0)
            unload_add_on(fImage);
    }

    // Calls process_refs on a thread of its own with entries of the selection folder.
    void start(const std::vector<std::string>& names)
    {
        // The files are made empty, since what matters is their names. The refs go into the
        // message in the order given, which is the order the previewed command shows them in.
        for (const std::string& name : names) {
            test::write_file(fFiles / name, "");
            entry_ref ref;
            ASSERT_EQ(get_ref_for_path((fFiles / name).c_str(), &ref), B_OK);
            fMessage.AddRef("refs", &ref);
        }
        entry_ref folder;
        ASSERT_EQ(get_ref_for_path(fFiles.path().c_str(), &folder), B_OK);
        // The folder is captured by value because start returns while the thread is still running;
        // the message is a member and stays alive. The flag is set after the entry has returned,
        // so it can't be seen early.
        fCall = std::thread([this, folder] {
            fEntry(folder, &fMessage, nullptr);
            fReturned = true;
        });
    }

    // Waits for the call to return; false if it does not within a few seconds.
    bool finished()
    {
        // 500 waits of 10 ms: about 5 seconds before the call counts as hanging.
        for (int i = 0; i < 500 && !fReturned; i++)
            snooze(10000);
        if (!fReturned)
            return false;
        // The flag is the thread's last step, so this join is brief. It is also what allows start
        // to assign a new thread to fCall, since assigning over a joinable one would end the
        // process.
        fCall.join();
        return true;
    }

    test::TempDir fFiles;
    BMessage fMessage{B_REFS_RECEIVED};
    std::atomic<bool> fReturned{false};
    status_t* fStatus = nullptr;

private:
    image_id fImage = -1;
    process_refs_t fEntry = nullptr;
    std::thread fCall;
};

TEST_F(AddOnCall, EditReturnsOnlyOnceTheEditorHasClosedAndTheEditorReadsTheSelection)
{
    // With the folder already there nothing is reported about creating it, which the check for
    // empty output at the end depends on.
    mkdir(folder().c_str(), 0755);
    start({"a", "b c"});
    act("menu \"Edit\xE2\x80\xA6\"");
    act("window \"Kestrune\"");
    act("type \"Kestrune\" #1 \"ls $$$filenamelist$$$ $$$foldername$$$\"");
    mark();
    act("press \"Kestrune\" \"Preview\"");
    act("alert \"Ok\"");
    // The last part of the path, which is what $$$foldername$$$ has to be replaced with:
    // "/tmp/abc" would give "abc".
    std::string leaf = fFiles.path().substr(fFiles.path().rfind('/') + 1);
    // Each name is put in quotes of its own, so "b c" remains one argument. The backslashes come
    // from the transcript, which escapes quotes and newlines in the alert's text.
    EXPECT_NE(since_mark().find("alert \"This is how the command will look, if run:\\nls "
                                "\\\"a\\\" \\\"b c\\\" \\\"" +
                                leaf + "\\\"\" [Ok]\n> alert \"Ok\"\n"),
              std::string::npos)
        << since_mark();
    act("press \"Kestrune\" \"About\"");
    act("alert \"Oki\"");
    // By now a preview and an about box have been opened and answered; neither may have ended the
    // call.
    EXPECT_FALSE(fReturned) << "the call returned while its editor was open";
    act("close \"Kestrune\"");
    ASSERT_TRUE(finished());
    EXPECT_NE(transcript().find("hide \"Kestrune\"\n"), std::string::npos);
    // The file manager's message was handed over with two refs; finding none afterwards shows that
    // the add-on removed them.
    entry_ref left;
    EXPECT_NE(fMessage.FindRef("refs", &left), B_OK) << "the selection is taken out of the message";
    EXPECT_EQ(out(), "");
}

TEST_F(AddOnCall, ACommandThatCannotBeReadWhenChosenAlertsNamingTheFolder)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing. Each
        // one replaces or disables the command file at the path it is given.
        void (*spoil)(const std::string& file);
        status_t status;
        const char* printed;
    };
    const Case cases[] = {
        {"removed", [](const std::string& file) { ASSERT_EQ(unlink(file.c_str()), 0); },
         B_ENTRY_NOT_FOUND, "file.SetTo(file_path.Path(), B_READ_ONLY)B_ENTRY_NOT_FOUND \n"},
        {"unreadable", [](const std::string& file) { ASSERT_EQ(chmod(file.c_str(), 0), 0); },
         B_PERMISSION_DENIED, "file.SetTo(file_path.Path(), B_READ_ONLY)B_PERMISSION_DENIED \n"},
        // Nobody writes to the FIFO: a read that waited would never return.
        {"a FIFO now",
         [](const std::string& file) {
             ASSERT_EQ(unlink(file.c_str()), 0);
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         B_FILE_ERROR, "file.SetTo(file_path.Path(), B_READ_ONLY)B_FILE_ERROR \n"},
        // No status the add-on knows: the label stands alone.
        {"a folder now",
         [](const std::string& file) {
             ASSERT_EQ(unlink(file.c_str()), 0);
             ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
         },
         B_IS_A_DIRECTORY, "file.SetTo(file_path.Path(), B_READ_ONLY)"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        if (std::string(each.what) == "unreadable" && geteuid() == 0) {
            // Permissions do not stop the super-user; only the removal can be shown then.
            continue;
        }
        // The command would create this file if it were run, so its absence at the end proves that
        // it was not.
        std::string ran = fFiles / "ran";
        put("cmd", "echo ran > '" + ran + "'");
        // Left true by the round before; without the reset finished() would not wait for the new
        // call.
        fReturned = false;
        // The printed output grows over all the rounds, so each round compares just what came
        // after this point.
        size_t printedBefore = out().size();
        mark();
        start({});
        // The file may be spoiled only once the menu is up. Then it was still a good command when
        // listed, and the failure comes from reading it after the choice.
        ASSERT_TRUE(wait_for_line("menu \"file templates\" at (100,100): \"cmd\" --- "
                                  "\"Edit\xE2\x80\xA6\"\n"))
            << transcript();
        each.spoil(command_file("cmd"));
        act("menu \"cmd\"");
        act("alert \"Ok\"");
        ASSERT_TRUE(finished());
        EXPECT_EQ(since_mark(),
                  "menu \"file templates\" at (100,100): \"cmd\" --- \"Edit\xE2\x80\xA6\"\n"
                  "> menu \"cmd\"\nchose \"cmd\"\n"
                  "alert \"Kestrune had problems reading the settings of 'Ovelsted-Kestrune'. "
                  "The command could not be excecuted.\" [Ok]\n> alert \"Ok\"\nanswer \"Ok\"\n");
        EXPECT_EQ(out().substr(printedBefore), each.printed);
        // The variable keeps the precise error even in the folder case, where the printed line has
        // no name for it.
        EXPECT_EQ(*fStatus, each.status);
        EXPECT_FALSE(test::exists(ran)) << "nothing ran";
        // By now the path may hold nothing, a FIFO or a folder. remove_all copes with each of
        // these, so the next round can put a regular file there again.
        std::filesystem::remove_all(command_file("cmd"));
    }
}

} // namespace
