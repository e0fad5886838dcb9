// The flattened form and the printed form of a message, pinned to the byte: window position
// files written by earlier builds must read the same, and what a message prints must not drift.
#include <Message.h>

#include <File.h>

#include <gtest/gtest.h>

#include <string>

#include "EntryAccess.h"
#include "TestSupport.h"

namespace {

// Bytes written as hexadecimal pairs; blanks only group them for the reader.
std::string from_hex(const std::string& hex)
{
    std::string bytes;
    std::string pair;
    for (char c : hex) {
        if (c == ' ')
            continue;
        pair += c;
        if (pair.size() == 2) {
            bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
            pair.clear();
        }
    }
    EXPECT_TRUE(pair.empty()) << "odd number of digits";
    return bytes;
}

std::string flat(const BMessage& message)
{
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    return bytes;
}

// What a window position write stores for the point (-40, 310).
const char kWinlocHex[] = "464d5331 00000000 01000000"           // "FMS1", what 0, 1 field
                          "544e5042 06000000 77696e6c6f63"       // 'BPNT', "winloc"
                          "01000000 08000000 000020c2 00009b43"; // 1 item: -40.0f, 310.0f

// A message with a field of every type the kits know, some with several items.
BMessage every_type()
{
    BMessage message('gold');
    message.AddBool("flag", true);
    message.AddInt32("count", -2);
    message.AddInt32("count", 70000);
    message.AddInt64("big", 0x0102030405060708LL);
    message.AddFloat("ratio", 0.25f);
    message.AddPoint("winloc", BPoint(-40, 310));
    message.AddRect("frame", BRect(1, 2, 30, 40));
    message.AddString("title", "K\xc3\xa4se");
    entry_ref named(3, 77, "a b");
    kit::EntryAccess::dir_path(named) = "/tmp/x";
    message.AddRef("refs", &named);
    entry_ref unnamed;
    message.AddRef("refs", &unnamed);
    const unsigned char raw[] = {0x00, 0xff, 0x10};
    message.AddData("blob", B_RAW_TYPE, raw, sizeof raw);
    message.AddData("kind", B_MIME_STRING_TYPE, "text/plain", 11);
    return message;
}

const char kEveryTypeHex[] =
    "464d5331 646c6f67 0a000000"                                  // "FMS1", 'gold', 10 fields
    "4c4f4f42 04000000 666c6167 01000000 01000000 01"             // 'BOOL' "flag": true
    "474e4f4c 05000000 636f756e74 02000000"                       // 'LONG' "count", 2 items
    "04000000 feffffff 04000000 70110100"                         //   -2, 70000
    "474e4c4c 03000000 626967 01000000 08000000 0807060504030201" // 'LLNG' "big"
    "544f4c46 05000000 726174696f 01000000 04000000 0000803e"     // 'FLOT' "ratio": 0.25
    "544e5042 06000000 77696e6c6f63 01000000 08000000 000020c2 00009b43" // 'BPNT' "winloc"
    "54434552 05000000 6672616d65 01000000 10000000"                     // 'RECT' "frame"
    "0000803f 00000040 0000f041 00002042"                                //   1, 2, 30, 40
    "52545343 05000000 7469746c65 01000000 06000000 4bc3a4736500"        // 'CSTR' "title"
    "46455252 04000000 72656673 02000000"                                // 'RREF' "refs", 2 items
    "21000000 0300000000000000 4d00000000000000"                         //   device 3, directory 77
    "03000000 612062 06000000 2f746d702f78"                              //   "a b" in "/tmp/x"
    "18000000 0000000000000000 0000000000000000 ffffffff 00000000"       //   no name, no folder
    "54574152 04000000 626c6f62 01000000 03000000 00ff10"                // 'RAWT' "blob"
    "534d494d 04000000 6b696e64 01000000 0b000000 746578742f706c61696e00"; // 'MIMS' "kind"

const char kEveryTypePrinted[] =
    "BMessage('gold') {\n"
    "    flag, type = 'BOOL', count = 1\n"
    "        [0] true\n"
    "    count, type = 'LONG', count = 2\n"
    "        [0] -2\n"
    "        [1] 70000\n"
    "    big, type = 'LLNG', count = 1\n"
    "        [0] 72623859790382856\n"
    "    ratio, type = 'FLOT', count = 1\n"
    "        [0] 0.25\n"
    "    winloc, type = 'BPNT', count = 1\n"
    "        [0] BPoint(x:-40, y:310)\n"
    "    frame, type = 'RECT', count = 1\n"
    "        [0] BRect(l:1, t:2, r:30, b:40)\n"
    "    title, type = 'CSTR', count = 1\n"
    "        [0] \"K\xc3\xa4se\"\n"
    "    refs, type = 'RREF', count = 2\n"
    "        [0] entry_ref(device:3, directory:77, dir_path:\"/tmp/x\", name:\"a b\")\n"
    "        [1] entry_ref(device:0, directory:0, dir_path:\"\", name:(none))\n"
    "    blob, type = 'RAWT', count = 1\n"
    "        [0] 3 bytes: 00 ff 10\n"
    "    kind, type = 'MIMS', count = 1\n"
    "        [0] \"text/plain\"\n"
    "}\n";

TEST(MessageFormat, WindowPositionFilesKeepTheirBytes)
{
    const std::string stored = from_hex(kWinlocHex);
    BMessage position;
    ASSERT_EQ(position.AddPoint("winloc", BPoint(-40, 310)), B_OK);
    EXPECT_EQ(flat(position), stored);

    // A file as an earlier build left it reads back to the same point.
    test::TempDir dir;
    const std::string path = dir / "winloc";
    {
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        ASSERT_EQ(file.Write(stored.data(), stored.size()), static_cast<ssize_t>(stored.size()));
    }
    BFile file(path.c_str(), B_READ_ONLY);
    BMessage read(1234);
    ASSERT_EQ(read.Unflatten(&file), B_OK);
    EXPECT_EQ(read.what, 0u);
    EXPECT_EQ(read.CountNames(B_ANY_TYPE), 1);
    BPoint where;
    ASSERT_EQ(read.FindPoint("winloc", &where), B_OK);
    EXPECT_EQ(where, BPoint(-40, 310));
}

TEST(MessageFormat, EveryTypeKeepsItsBytesAndItsPrintedForm)
{
    const std::string golden = from_hex(kEveryTypeHex);
    const BMessage built = every_type();
    EXPECT_EQ(flat(built), golden);

    BMessage read;
    ASSERT_EQ(read.Unflatten(golden.data(), golden.size()), B_OK);
    EXPECT_EQ(flat(read), golden);

    test::CaptureStdout capture;
    read.PrintToStream();
    EXPECT_EQ(capture.text(), kEveryTypePrinted);
}

} // namespace
