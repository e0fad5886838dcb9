// Kestrune's two entry points: the add-on entry, which pops up the menu of stored commands
// and runs the one chosen on the selection (or opens the editor on it), and the program,
// which opens the editor without a selection.
#include <Entry.h>
#include <File.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <Path.h>
#include <PopUpMenu.h>

#include "A_win.h"
#include "C_win.h"
#include "command_library.h"
#include "command_line.h"
#include "selection.h"
#include "status_diagnostics.h"
#include "tp_app.h"
#include "window_parts.h"

const char app_signature[] = "application/x-vnd.Ovelsted-Kestrune";

BWindow* new_editor_window() { return new a_win(); }

// The result of the add-on's last checked platform call.
extern "C" {
_EXPORT status_t status = B_OK;
}

namespace {

const char kEditItem[] = "Edit\xE2\x80\xA6";

void unreadable_alert(const BPath& path)
{
    BString text("Kestrune had problems reading the settings of '");
    text << path.Leaf() << "'. The command could not be excecuted.";
    show_alert(text.String(), "Ok");
}

// Opens the editor on the selection and waits until it has closed.
void edit(selection_vars* vars)
{
    c_win* window = new c_win(vars->file_name_list(), vars->file_path_list(), &vars->folder_name,
                              &vars->folder_path);
    // Holding the window's lock until its thread is known keeps it from closing, and deleting
    // itself, before we have asked.
    window->Lock();
    window->Show();
    thread_id thread = window->Thread();
    window->Unlock();
    status_t ignored;
    wait_for_thread(thread, &ignored);
}

} // namespace

extern "C" _EXPORT void process_refs(entry_ref dir_ref, BMessage* message, void* /*reserved*/)
{
    selection_vars vars;
    if (!get_selection(dir_ref, message, &vars))
        return;

    BPath path;
    BDirectory my_settings_dir;
    if (!locate_command_folder(&my_settings_dir, &path, &status, error_check, true))
        return;

    auto* menu = new BPopUpMenu("file templates", true, true, B_ITEMS_IN_COLUMN);
    if (my_settings_dir.InitCheck() == B_OK)
        add_command_items(menu, &my_settings_dir, 0);
    menu->AddSeparatorItem();
    menu->AddItem(new BMenuItem(kEditItem, nullptr, 0, 0));
    BMenuItem* chosen = menu->Go(BPoint(100.0f, 100.0f), false, true, false);
    if (chosen == nullptr) {
        delete menu;
        return;
    }
    BString command_name_str(chosen->Label());
    delete menu;

    if (command_name_str == kEditItem) {
        edit(&vars);
        return;
    }

    BPath file_path;
    if ((status = file_path.SetTo(path.Path(), command_name_str.String(), false)) != B_OK) {
        error_check("file_path.SetTo(path.Path(), command_name_str.String())", status);
        unreadable_alert(path);
        return;
    }
    BString command;
    if (!read_command_file(file_path.Path(), &command, &status, error_check)) {
        unreadable_alert(path);
        return;
    }
    // Handed on, not copied: a long command is held no more than twice while it is expanded.
    expand_and_run(std::move(command), vars);
}

int main()
{
    tp_app app;
    app.Run();
    return 0;
}
