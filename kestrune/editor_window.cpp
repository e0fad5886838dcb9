#include "editor_window.h"

#include <Beep.h>
#include <Entry.h>
#include <File.h>
#include <HGroup.h>
#include <MButton.h>
#include <MPopup.h>
#include <MTextControl.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Path.h>
#include <Trash.h>
#include <VGroup.h>

#include <cstring>

#include "Save_win.h"
#include "command_library.h"
#include "status_diagnostics.h"
#include "window_parts.h"
#include "window_position.h"

namespace {

minimax row_size() { return minimax(-1, -1, -1, -1, 1.0); }

void strange(const BString& text) { show_alert(text.String(), "Strange"); }

// The null test must come first, because FindMarked answers null when nothing is marked.
bool is_usable(const BMenuItem* item) { return item != nullptr && *item->Label() != '\0'; }

} // namespace

editor_window::editor_window(BRect frame, bool with_selection)
    : MWindow(frame, "Kestrune", B_TITLED_WINDOW, B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE)
{
    HGroup* buttons;
    if (with_selection) {
        buttons = new HGroup(
            row_size(), new MButton("About", new BMessage('abou'), nullptr, button_size()),
            new MButton("Delete", new BMessage('dele'), nullptr, button_size()),
            new MButton("Save", new BMessage('save'), nullptr, button_size()),
            new MButton("Preview", new BMessage('prvw'), nullptr, button_size()),
            run_button = new MButton("Run", new BMessage('runn'), nullptr, button_size()), 0);
    } else {
        buttons = new HGroup(row_size(),
                             new MButton("About", new BMessage('abou'), nullptr, button_size()),
                             new MButton("Delete", new BMessage('dele'), nullptr, button_size()),
                             new MButton("Save", new BMessage('save'), nullptr, button_size()), 0);
    }
    root_group =
        new VGroup(new HGroup(row_size(), commands_popup = new MPopup("Commands", nullptr), 0),
                   new HGroup(row_size(), command_field = new MTextControl("", ""), 0), buttons, 0);
    AddChild(root_group);
    // The field has no label of its own; its name tells a screen reader what it holds.
    command_field->SetName("Command");
    if (run_button != nullptr)
        run_button->MakeDefault(true);
    command_field->MakeFocus(true);
}

// The variant's constructor must call this. set_my_settings_dir uses the virtual
// announces_folder_creation, which is still pure while the base constructor runs. Until this has
// run, commands_menu is null and the methods that look for the marked item can not be used.
void editor_window::finish_construction()
{
    read_winloc(this, kPositionFile);
    set_my_settings_dir();
    commands_menu = commands_popup->Menu();
    auto* fresh = new BMenuItem(kNewCommand, new BMessage('popu'), 0, 0);
    commands_menu->AddItem(fresh);
    fresh->SetMarked(true);
    commands_menu->AddSeparatorItem();
    // Locating the folder can succeed and still leave the directory unset, when something else has
    // its name. The menu then holds only "New" and the separator.
    if (my_settings_dir.InitCheck() == B_OK)
        add_command_items(commands_menu, &my_settings_dir, 'popu');
}

editor_window::~editor_window()
{
    // The dialog holds this window's menu: it goes first, without storing anything. Our lock
    // is free here, so a dialog that is just adding its item can finish.
    if (fDialog.IsValid()) {
        // The thread is asked for before the quit request is sent, since the dialog may be gone
        // right afterwards and there would be nothing left to wait for.
        thread_id dialog = fDialog.Thread();
        fDialog.SendMessage(B_QUIT_REQUESTED);
        wait_for_thread(dialog, nullptr);
    }
}

void editor_window::error_check(const char* label, status_t result)
{
    window_error_check(label, result);
}

const char* editor_window::command_text() const { return command_field->Text(); }

void editor_window::set_my_settings_dir()
{
    BPath path;
    locate_command_folder(&my_settings_dir, &path, &status, window_error_check,
                          announces_folder_creation());
}

// 'popu' comes from the menu's items, including one the save dialog has added. c_win takes 'prvw'
// and 'runn' itself and passes on the rest; a code not listed here is ignored.
void editor_window::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case 'popu':
        load();
        break;
    case 'save':
        save();
        break;
    case 'dele':
        remove_marked();
        break;
    case 'abou':
        about();
        break;
    case 'quit':
        Quit();
        break;
    default:
        break;
    }
}

void editor_window::about()
{
    BString text("Kestrune 001\n"
                 "\n"
                 "Written by Ovelsted.\n"
                 "Ported to Linux by the Kestrune and Solvane team.\n"
                 "\n");
    text << about_middle() << "Questions and bug reports:\n"
         << "see the README that came with Kestrune.";
    show_alert(text.String(), "Oki");
}

void editor_window::mark_new()
{
    if (BMenuItem* fresh = commands_menu->FindItem(kNewCommand))
        fresh->SetMarked(true);
}

// The choice is read from the menu's mark, not from the message, so the mark must already be on
// the chosen item when 'popu' is handled.
void editor_window::load()
{
    BMenuItem* marked = commands_menu->FindMarked();
    if (!is_usable(marked)) {
        beep();
        return;
    }
    if (strcmp(marked->Label(), kNewCommand) == 0) {
        command_field->SetText("");
        return;
    }
    // A copy is needed because get_command may delete the marked item, and its label with it.
    BString command_name(marked->Label());
    get_command(command_name.String());
}

void editor_window::get_command(const char* command_name)
{
    BPath file_path;
    if ((status = file_path.SetTo(&my_settings_dir, command_name, false)) != B_OK)
        error_check("file_path.SetTo(&my_settings_dir, command_name)", status);
    BString text;
    if (read_command_file(file_path.Path(), &text, &status, window_error_check)) {
        command = std::move(text);
        command_field->SetText(command.String());
        return;
    }
    BString alert("Can't read the settings of '");
    alert << command_name << "' (" << file_path.Leaf() << ").\nThis command will not be available.";
    strange(alert);
    // The mark is trusted only if its label is the command that failed; otherwise the item is
    // looked up by name, and null means that it has already left the menu. Only the menu entry
    // goes, the file is not touched.
    BMenuItem* item = commands_menu->FindMarked();
    if (item == nullptr || strcmp(item->Label(), command_name) != 0)
        item = commands_menu->FindItem(command_name);
    if (item != nullptr) {
        // RemoveItem only detaches the item, which then has to be deleted here.
        commands_menu->RemoveItem(item);
        delete item;
    }
    // The removed item may have held the mark. With nothing marked, the next Save would only beep;
    // with "New" marked it asks for a name.
    mark_new();
    command_field->SetText("");
}

void editor_window::save()
{
    command = command_field->Text();
    BMenuItem* marked = commands_menu->FindMarked();
    if (!is_usable(marked)) {
        beep();
        return;
    }
    if (strcmp(marked->Label(), kNewCommand) == 0) {
        auto* dialog = new s_win(&command, commands_menu);
        fDialog = BMessenger(dialog);
        dialog->Show();
        return;
    }
    BString command_name(marked->Label());
    BPath file_path;
    if ((status = file_path.SetTo(&my_settings_dir, command_name.String(), false)) != B_OK)
        error_check("file_path.SetTo(&my_settings_dir, command_name)", status);
    BString names;
    names << "'" << command_name << "' (" << file_path.Leaf() << ")";

    // Through the folder located when the window was built. Erased, not created: a command file
    // that has vanished is not made again. The text is replaced whole: until the new file is
    // complete and in place (Sync), the add-on and other windows read the old one, and a
    // failure on the way leaves the old one as it was.
    BFile file;
    if ((status = file.SetTo(&my_settings_dir, command_name.String(),
                             B_WRITE_ONLY | B_ERASE_FILE)) != B_OK) {
        error_check("file.SetTo(file_path.Path(), B_WRITE_ONLY)", status);
        strange(BString("Could not open file to write settings of ")
                << names << ".\nChanges to this command will not be saved.");
        return;
    }
    auto write_failed = [&](status_t result) {
        error_check("file.Write()", result);
        strange(BString("Could not write to settings of ")
                << names << ".\nChanges to this command will not be saved.");
    };
    ssize_t written = file.Write(command.String(), static_cast<size_t>(command.Length()));
    if (written != command.Length()) {
        // A short write is a failure too: the new file does not hold the command.
        write_failed(static_cast<status_t>(written));
        return;
    }
    // Putting the new file in place is the last part of writing it.
    if ((status = file.Sync()) != B_OK)
        write_failed(status);
}

void editor_window::remove_marked()
{
    BMenuItem* marked = commands_menu->FindMarked();
    if (!is_usable(marked) || strcmp(marked->Label(), kNewCommand) == 0) {
        beep();
        return;
    }
    BPath file_path(&my_settings_dir, marked->Label(), false);
    BEntry command_file_entry(file_path.Path(), false);
    // Into the trash, from where the user can put it back; only where there is no trash to
    // take it is the file removed for good.
    if ((status = move_to_trash(command_file_entry)) != B_OK &&
        (status = command_file_entry.Remove()) != B_OK) {
        beep();
        error_check("command_file_entry.Remove()", status);
    }
    commands_menu->RemoveItem(marked);
    delete marked;
    commands_menu->Invalidate();
    command_field->SetText("");
    mark_new();
}
