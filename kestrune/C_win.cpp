/*
 * Previews or runs the command as the field holds it at that moment, stored or not. take_text
 * copies the field into command, insert_variables rewrites that copy with the borrowed selection
 * strings, and the result goes to an alert or to the shell.
 */
#include "C_win.h"

#include <Beep.h>

#include "command_library.h"
#include "command_line.h"
#include "window_parts.h"
#include "window_position.h"

c_win::c_win(BString* file_name_list_, BString* file_path_list_, BString* folder_name_,
             BString* folder_path_)
    : editor_window(BRect(100, 100, 101, 101), true), file_name_list(file_name_list_),
      file_path_list(file_path_list_), folder_name(folder_name_), folder_path(folder_path_)
{
    finish_construction();
}

c_win::~c_win() { write_winloc(this, kPositionFile); }

void c_win::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case 'prvw':
        preview();
        break;
    case 'runn':
        run();
        break;
    default:
        editor_window::MessageReceived(message);
    }
}

const char* c_win::about_middle() const { return ""; }

// The leading :: reaches the free function; the plain name would find this method, which takes no
// arguments.
void c_win::insert_variables()
{
    ::insert_variables(&command, *file_name_list, *file_path_list, *folder_name, *folder_path);
}

bool c_win::take_text()
{
    // Fetching the text anew each time discards the previous expansion, so Run after Preview
    // starts again from what the field shows.
    command = command_text();
    if (command.Length() == 0) {
        beep();
        return false;
    }
    return true;
}

void c_win::preview()
{
    if (!take_text())
        return;
    insert_variables();
    BString text("This is how the command will look, if run:\n");
    text << command;
    show_alert(text.String(), "Ok");
}

void c_win::run()
{
    if (!take_text())
        return;
    insert_variables();
    hand_to_shell(command);
}
