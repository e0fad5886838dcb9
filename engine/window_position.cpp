#include "window_position.h"

#include <Directory.h>
#include <File.h>
#include <FileReplacement.h>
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
        // What stores that died on the way left behind goes when a window opens.
        BDirectory settings(path.Path());
        kit::FileReplacement::remove_stale(&settings);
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
    // The whole file is replaced in one step: a window that opens meanwhile reads the old
    // position or the new one, and a full disk leaves the old one.
    BDirectory settings(path.Path());
    BFile file;
    if (kit::FileReplacement::start(&file, &settings, file_name, false) != B_OK)
        return;
    if (message.Flatten(&file) == B_OK)
        kit::FileReplacement::commit(&file);
}
