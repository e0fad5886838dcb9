/*
 * Gives the editor its form as a program: it logs each message before the shared handler sees it,
 * and its destructor stores the window position and posts the application the request to quit.
 */
#include "A_win.h"

#include <Application.h>

#include <cstdio>

#include "command_library.h"
#include "window_position.h"

a_win::a_win() : editor_window(BRect(100, 100, 400, 101), false) { finish_construction(); }

a_win::~a_win()
{
    printf("window destructor\n");
    fflush(stdout);
    // write_winloc asks the window for its frame, so it runs here, while the window still exists.
    write_winloc(this, kPositionFile);
    be_app->PostMessage(B_QUIT_REQUESTED);
}

void a_win::MessageReceived(BMessage* message)
{
    printf("window::MessageReceived()\n");
    fflush(stdout);
    editor_window::MessageReceived(message);
}

const char* a_win::about_middle() const
{
    return "Kestrune is a Tracker Add-on,\n"
           "supposed to be installed in\n"
           "/boot/home/config/add-ons/Tracker\n"
           "\n"
           "You can edit its settings either by running it as an ordinary application "
           "(dbl-click the icon),\n"
           " or from the 'Edit...' option in it's popup menu, when run as Tracker add-on.\n"
           "\n";
}
