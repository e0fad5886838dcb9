#include "Save_win.h"

#include <Beep.h>
#include <Entry.h>
#include <File.h>
#include <HGroup.h>
#include <MButton.h>
#include <MTextControl.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Path.h>
#include <Trash.h>
#include <VGroup.h>

#include "command_library.h"
#include "status_diagnostics.h"
#include "window_parts.h"
#include "window_position.h"

namespace {

void strange(const BString& text) { show_alert(text.String(), "Strange"); }

} // namespace

s_win::s_win(BString* command, BMenu* menu)
    : MWindow(BRect(100, 100, 101, 101), "Save As...       ", B_TITLED_WINDOW_LOOK,
              B_MODAL_APP_WINDOW_FEEL, B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE),
      command_text(command != nullptr ? command->String() : ""), commands_menu(menu)
{
    root_group = new VGroup(
        name_field = new MTextControl("", ""),
        new HGroup(new MButton("Cancel", new BMessage('canc'), nullptr, button_size()),
                   save_button = new MButton("Save", new BMessage('save'), nullptr, button_size()),
                   0),
        0);
    AddChild(root_group);
    // The field has no label of its own; its name tells a screen reader what it asks for.
    name_field->SetName("Name");
    name_field->MakeFocus(true);
    save_button->MakeDefault(true);
    read_winloc(this, kPositionFile);
    set_my_settings_dir();
}

s_win::~s_win() { write_winloc(this, kPositionFile); }

void s_win::error_check(const char* label, status_t result) { window_error_check(label, result); }

void s_win::set_my_settings_dir()
{
    BPath path;
    locate_command_folder(&my_settings_dir, &path, &status, window_error_check, false);
}

void s_win::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case 'save':
        save();
        break;
    case 'canc':
        Quit();
        break;
    default:
        break;
    }
}

void s_win::refuse(const char* why)
{
    beep();
    show_alert(why, "Ok");
}

void s_win::save()
{
    command_name = name_field->Text();
    if (command_name.Length() == 0) {
        refuse("Please enter a filename!\n");
        return;
    }
    // The name becomes a file in the command folder: one that would lead out of it is refused.
    if (command_name.FindFirst("/") >= 0 || command_name == "." || command_name == "..") {
        refuse("A command name can not hold a \"/\", nor be \".\" or \"..\".\n");
        return;
    }

    // The new file takes the name only once it is complete (Sync), replacing any file or link
    // of that name whole: a failure leaves no file behind and the old one as it was, and the
    // add-on never runs half a command.
    BFile file;
    if ((status = my_settings_dir.CreateFile(command_name.String(), &file, false)) != B_OK) {
        error_check("my_settings_dir.CreateFile(command_name.String(), &file)", status);
        strange(BString("Could not create file to write settings of command '")
                << command_name << "' (" << command_name
                << ").\nChanges to this command will not be saved.");
        return;
    }
    auto write_failed = [&](status_t result) {
        error_check("file.Write()", result);
        strange(BString("Could not write to settings of '")
                << command_name << "' (" << command_name
                << ").\nChanges to this command will not be saved.");
    };
    ssize_t written = file.Write(command_text.String(), static_cast<size_t>(command_text.Length()));
    if (written != command_text.Length()) {
        // A short write is a failure too: the file does not hold the command.
        write_failed(static_cast<status_t>(written));
        return;
    }
    // A command of that name goes into the trash as it is before the new one takes its place.
    BEntry old_command(&my_settings_dir, command_name.String(), false);
    if (old_command.Exists())
        keep_in_trash(old_command);
    if ((status = file.Sync()) != B_OK) {
        write_failed(status);
        return;
    }

    // The menu is the editor's, which runs on its own thread.
    if (commands_menu->LockLooper()) {
        if (commands_menu->FindItem(command_name.String()) == nullptr) {
            auto* item = new BMenuItem(command_name.String(), new BMessage('popu'), 0, 0);
            commands_menu->AddItem(item);
            item->SetMarked(true);
        }
        commands_menu->UnlockLooper();
    }
    Quit();
}
