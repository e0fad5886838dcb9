// Reading Solvane's command while it is stored anew, in this process: a reader must get the old
// text or the new one, whatever their lengths, never a part of one.
#include <Entry.h>
#include <Message.h>
#include <Node.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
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
    BNode writer(path.c_str());
    ASSERT_EQ(write_command(&writer, shortText), shortText.Length());

    std::atomic<bool> done{false};
    std::thread flipper([&] {
        for (int i = 0; !done; i++)
            write_command(&writer, i % 2 ? shortText : longText);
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
                if (!read_command(reader, &command, ignore_report))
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

} // namespace
