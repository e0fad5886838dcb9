#include "window_position.h"

#include <File.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>
#include <Window.h>

#include <string>

namespace {

// No position message comes near this size: a larger file is damaged, and is not read at all.
constexpr off_t kMostPositionBytes = 64 * 1024;

} // namespace

void read_winloc(BWindow* window, const char* file_name)
{
    BMessage message;
    BPath path;
    if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false, nullptr) == B_OK) {
        path.Append(file_name, false);
        // Only a regular file opens, without waiting, so anything else counts as no file.
        BFile file;
        off_t size = 0;
        if (file.SetTo(path.Path(), B_READ_ONLY) == B_OK && file.GetSize(&size) == B_OK &&
            size <= kMostPositionBytes) {
            // One byte more than the file held a moment ago: a file that grew meanwhile is
            // read no further than the bound.
            std::string bytes(static_cast<size_t>(size) + 1, '\0');
            ssize_t read = file.Read(bytes.data(), bytes.size());
            if (read > 0 && read <= kMostPositionBytes) {
                // A damaged file leaves the message empty or partly filled.
                message.Unflatten(bytes.data(), static_cast<size_t>(read));
            }
        }
    }
    BPoint where;
    if (message.FindPoint("winloc", &where) == B_OK)
        window->MoveTo(where);
}

void write_winloc(BWindow* window, const char* file_name)
{
    BMessage message(0);
    message.AddPoint("winloc", window->Frame().LeftTop());
    BPath path;
    if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false, nullptr) != B_OK)
        return;
    path.Append(file_name, false);
    // Erased whole: the new position takes the old one's place when the file is closed, so a
    // window that opens meanwhile reads the old position or the new one, and a full disk
    // leaves the old one.
    BFile file(path.Path(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if (file.InitCheck() != B_OK)
        return;
    message.Flatten(&file);
}
