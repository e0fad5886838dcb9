#include "A_win.h"

#include <Alert.h>
#include <Application.h>

#include <cstdio>

#include "command_library.h"
#include "window_position.h"

a_win::a_win() : editor_window(BRect(100, 100, 400, 101), false) { finish_construction(); }

a_win::~a_win()
{
    printf("window destructor\n");
    fflush(stdout);
    write_winloc(this, kPositionFile);
    be_app->PostMessage(B_QUIT_REQUESTED);
}

void a_win::MessageReceived(BMessage* message)
{
    printf("window::MessageReceived()\n");
    fflush(stdout);
    editor_window::MessageReceived(message);
}

void a_win::about()
{
    (new BAlert(nullptr,
                "Kestrune 001\n"
                "\n"
                "Written by Ovelsted.\n"
                "Ported to Linux by the Kestrune and Solvane team.\n"
                "\n"
                "Kestrune is a Tracker Add-on,\n"
                "supposed to be installed in\n"
                "/boot/home/config/add-ons/Tracker\n"
                "\n"
                "You can edit its settings either by running it as an ordinary application "
                "(dbl-click the icon),\n"
                " or from the 'Edit...' option in it's popup menu, when run as Tracker add-on.\n"
                "\n"
                "Questions and bug reports:\n"
                "see the README that came with Kestrune.",
                "Oki", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT))
        ->Go();
}
