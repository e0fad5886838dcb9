// Writes the seed inputs of the message fuzz target into the folder named on the command
// line: a window position file as it is written, an empty message, a message with a field of
// every type, and an empty file.
#include <Message.h>

#include <cstdio>
#include <string>

#include "EntryAccess.h"

namespace {

bool write_seed(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

std::string flat(const BMessage& message)
{
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    BMessage winloc(0);
    winloc.AddPoint("winloc", BPoint(100, 100));

    BMessage every('full');
    entry_ref ref(1, 2, "a file");
    kit::EntryAccess::dir_path(ref) = "/home/user";
    every.AddRef("refs", &ref);
    every.AddRef("refs", &ref);
    every.AddPoint("winloc", BPoint(-5, 7.5f));
    every.AddRect("frame", BRect(1, 2, 3, 4));
    every.AddString("name", "text");
    every.AddInt32("count", 3);
    every.AddInt64("size", 1ll << 40);
    every.AddBool("flag", true);
    every.AddFloat("ratio", 0.5f);
    every.AddData("raw", B_RAW_TYPE, "\x01\x02\x03", 3);

    bool ok = write_seed(folder + "/winloc", flat(winloc)) &&
              write_seed(folder + "/empty-message", flat(BMessage())) &&
              write_seed(folder + "/every-type", flat(every)) &&
              write_seed(folder + "/empty-file", "");
    if (!ok) {
        perror(folder.c_str());
        return 1;
    }
    return 0;
}
