#include "command_library.h"

#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Menu.h>
#include <MenuItem.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "window_parts.h"

const char kCommandFolder[] = "Ovelsted-Kestrune";
const char kPositionFile[] = "Ovelsted-Kestrune_winloc";
const char kNewCommand[] = "New";

namespace {

bool folder_alert()
{
    show_alert("Kestrune:\n\nSerious Error!\nYou've got no ~/config/settings directory.\n"
               "Kestrune can not continue.",
               "Oh shit");
    return false;
}

} // namespace

bool locate_command_folder(BDirectory* my_settings_dir, BPath* path, status_t* status,
                           status_reporter report, bool announce_creation)
{
    status_t found = find_directory(B_COMMON_SETTINGS_DIRECTORY, path, false, nullptr);
    if (found != B_OK) {
        report("file_directory(B_COMMON_SETTINGS_DIRECTORY...)", found);
        return folder_alert();
    }
    if ((*status = path->SetTo(path->Path(), kCommandFolder, false)) != B_OK)
        report("path.SetTo(path.Path(),\"Ovelsted-Kestrune\")", *status);
    if ((*status = my_settings_dir->SetTo(path->Path())) == B_OK)
        return true;

    report("my_settings_dir.SetTo(path.Path()", *status);
    printf("Oops! No Kestrune settings folder. Creating...\n");
    fflush(stdout);
    BPath settings_path;
    found = find_directory(B_COMMON_SETTINGS_DIRECTORY, &settings_path, false, nullptr);
    if (found != B_OK) {
        report("file_directory(B_COMMON_SETTINGS_DIRECTORY...)", found);
        return folder_alert();
    }
    BDirectory settings_dir;
    if ((*status = settings_dir.SetTo(settings_path.Path())) != B_OK)
        return folder_alert();
    if ((*status = settings_path.SetTo(settings_path.Path(), kCommandFolder, false)) != B_OK)
        report("path.SetTo(path.Path(),\"Ovelsted-Kestrune\")", *status);
    *status = settings_dir.CreateDirectory(settings_path.Path(), my_settings_dir);
    if (*status != B_OK && *status != B_FILE_EXISTS)
        return folder_alert();
    // B_FILE_EXISTS: something of that name is there that is no folder; go on without one.
    if (announce_creation)
        report("settings_dir.CreateDirectory(path.Path(), &my_settings_dir))", *status);
    return true;
}

void add_command_items(BMenu* menu, BDirectory* folder, uint32 what_code)
{
    BEntry entry;
    while (folder->GetNextEntry(&entry, false) == B_OK) {
        if (!entry.IsFile())
            continue;
        BPath path;
        if (path.SetTo(&entry) != B_OK)
            continue;
        menu->AddItem(
            new BMenuItem(path.Leaf(), what_code != 0 ? new BMessage(what_code) : nullptr, 0, 0));
    }
}

bool read_command_file(const char* path, BString* command, status_t* status, status_reporter report)
{
    // Only a regular file opens, and without waiting: a FIFO or a directory is unreadable.
    BFile file;
    if ((*status = file.SetTo(path, B_READ_ONLY)) != B_OK) {
        report("file.SetTo(file_path.Path(), B_READ_ONLY)", *status);
        return false;
    }
    off_t size = 0;
    if ((*status = file.GetSize(&size)) != B_OK) {
        report("file.GetSize(&size)", *status);
        return false;
    }
    // The text is read into the string that keeps it, so a long command is held once. A
    // string holds no more than 2 GiB.
    BString text;
    char* buffer = size <= INT32_MAX ? text.LockBuffer(static_cast<int32>(size)) : nullptr;
    if (buffer == nullptr) {
        report("file.Read()", B_NO_MEMORY);
        return false;
    }
    ssize_t read = file.Read(buffer, static_cast<size_t>(size));
    // The text ends at its first NUL.
    text.UnlockBuffer(read > 0 ? static_cast<int32>(strnlen(buffer, static_cast<size_t>(read)))
                               : 0);
    if (read < 0) {
        report("file.Read()", static_cast<status_t>(read));
        return false;
    }
    *command = std::move(text);
    return true;
}
