// Reading Solvane's command while it is stored anew, in this process: a reader must get the old
// text or the new one, whatever their lengths, never a part of one.
#include <Entry.h>
#include <Message.h>
#include <Node.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "command_attribute.h"

// What the image defines beside the command attribute: the program's signature and the add-on
// entry, which the own-file lookup looks for. This test stands in for the image.
extern const char app_signature[] = "application/x-vnd.Ovelsted-Solvane";
extern "C" void process_refs(entry_ref, BMessage*, void*) {}

namespace {

void ignore_report(const char*, status_t) {}

TEST(CommandAttribute, AReadMeetsOneWholeValueWhileTheValueChangesLength)
{
    test::Watchdog watchdog(std::chrono::seconds(60));
    test::TempDir dir;
    std::string path = dir / "Solvane";
    test::write_file(path, "");
    const BString shortText("ls");
    const BString longText(std::string(3000, 'l').c_str());
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
    BNode writer(path.c_str());
    ASSERT_EQ(write_command(&writer, ref, shortText), shortText.Length());

    std::atomic<bool> done{false};
    std::thread flipper([&] {
        for (int i = 0; !done; i++)
            write_command(&writer, ref, i % 2 ? shortText : longText);
    });
    // Several readers, so that reads meet stores often.
    std::atomic<int> torn{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        readers.emplace_back([&] {
            BNode reader(path.c_str());
            for (int i = 0; i < 5000; i++) {
                BString command;
                if (read_command(reader, &command, ignore_report) != B_OK)
                    failed++;
                else if (command != shortText && command != longText)
                    torn++;
            }
        });
    }
    for (std::thread& thread : readers)
        thread.join();
    done = true;
    flipper.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(failed, 0);
}

// The editor opened its file when it was built; by Save the name may hold another file (a new
// copy moved over it, as an upgrade does) or none. The command goes to the file the user sees
// at that name, or the save fails: never to a file that is gone.
TEST(CommandAttribute, SaveStoresOnTheFileNowAtItsNameOrFails)
{
    test::TempDir dir;
    std::string path = dir / "Pack it";
    const BString text("tar czf x.tgz $$$filenamelist$$$");
    for (bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced by a new copy" : "removed");
        test::write_file(path, "old image");
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
        BNode opened(&ref);
        BNode old_file(&ref);
        ASSERT_EQ(unlink(path.c_str()), 0);
        if (replaced) {
            test::write_file(dir / "new copy", "new image");
            ASSERT_EQ(rename((dir / "new copy").c_str(), path.c_str()), 0);
        }
        ssize_t written = write_command(&opened, ref, text);
        attr_info info;
        EXPECT_NE(old_file.GetAttrInfo(kCommandAttribute, &info), B_OK) << "stored on the old file";
        if (!replaced) {
            EXPECT_LT(written, 0);
            continue;
        }
        EXPECT_EQ(written, text.Length());
        BString stored;
        EXPECT_EQ(read_command(BNode(path.c_str()), &stored, ignore_report), B_OK);
        EXPECT_EQ(stored, text);
        unlink(path.c_str());
    }
}

} // namespace
