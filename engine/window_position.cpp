#include "window_position.h"

#include <File.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>
#include <Window.h>

void read_winloc(BWindow* window, const char* file_name)
{
    BMessage message;
    BPath path;
    if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false, nullptr) == B_OK) {
        path.Append(file_name, false);
        BFile file;
        if (file.SetTo(path.Path(), B_READ_ONLY) == B_OK)
            message.Unflatten(&file); // a damaged file leaves the message empty or partial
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
    BFile file;
    if (file.SetTo(path.Path(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE) != B_OK)
        return;
    message.Flatten(&file);
}
