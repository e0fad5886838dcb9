/*
 * Builds a small window for editing the command stored with the launched program file, and writes
 * the edited text back on Save. The constructor lays out the controls, finds the program's own
 * file through the application info and loads the command into the text field. Button messages
 * arrive in MessageReceived, where Save writes the field and then closes the window. Closing ends
 * the application too, because the destructor posts the quit request.
 */
#include "A_win.h"

#include <Alert.h>
#include <Application.h>
#include <HGroup.h>
#include <MBorder.h>
#include <MButton.h>
#include <MStringView.h>
#include <MTextControl.h>
#include <VGroup.h>

#include <cstdio>

#include "command_attribute.h"
#include "status_diagnostics.h"
#include "window_position.h"

namespace {

// Reading and writing the window position must use the same name, or the position saved at closing
// is not found at the next start.
const char kPositionFile[] = "Ovelsted-Solvane";

const char kAboutText[] =
    "Solvane 001\n"
    "\n"
    "Written by Ovelsted.\n"
    "Ported to Linux by the Kestrune and Solvane team.\n"
    "\n"
    "Solvane is a Tracker Add-on,\n"
    "supposed to be installed in\n"
    "/boot/home/config/add-ons/Tracker\n"
    "\n"
    "It's the single-command version of\n"
    "it's sibling 'Kestrune'.\n"
    "You edit its settings by running it as an ordinary application (double-click the icon).\n"
    "When run as Tracker add-on, the stored command is executed on the files of your Tracker "
    "selection.\n"
    "\n"
    "Questions and bug reports:\n"
    "see the README that came with Solvane.";

minimax button_size() { return minimax(-1, -1, 1000000, 1000000, 1.0); }
minimax spacer_size() { return minimax(10, 10, 65536, 65536, 1.0); }

} // namespace

a_win::a_win()
    : MWindow(BRect(100, 100, 400, 101), "Kestrune", B_TITLED_WINDOW, B_NOT_ZOOMABLE,
              B_CURRENT_WORKSPACE)
{
    MButton* save_button;
    // text_field and save_button are assigned inside the nested constructor arguments, so both are
    // set only once this whole expression has run. The 0 at the end of each group closes its list
    // of children.
    root_group = new VGroup(
        new MBorder(0, 5, "Command",
                    new VGroup(minimax(300, -1, -1, -1, 1.0),
                               new MStringView("Command", B_ALIGN_LEFT, spacer_size()),
                               text_field = new MTextControl("", ""), 0)),
        new HGroup(minimax(-1, -1, -1, -1, 1.0), new MStringView("", B_ALIGN_LEFT, spacer_size()),
                   new MStringView("", B_ALIGN_LEFT, spacer_size()),
                   new MStringView("", B_ALIGN_LEFT, spacer_size()),
                   new MButton("About", new BMessage('abou'), nullptr, button_size()),
                   save_button = new MButton("Save", new BMessage('save'), nullptr, button_size()),
                   0),
        0);
    AddChild(root_group);
    // The field has no label of its own; its name tells a screen reader what it holds.
    text_field->SetName("Command");
    text_field->MakeFocus(true);
    save_button->MakeDefault(true);

    read_winloc(this, kPositionFile);

    // The launched file is the one whose command this window edits; a failure here shows up as
    // a failed read below and a failed write at Save.
    be_app->GetAppInfo(&my_app_info);
    // Needs the ref filled in just above; the title and get_command() depend on it as well, so
    // this order must stay.
    my_app_node.SetTo(&my_app_info.ref);
    SetTitle(my_app_info.ref.name);

    get_command();
}

a_win::~a_win()
{
    write_winloc(this, kPositionFile);
    // This window's end is the application's end: without this message the program would keep
    // running with no window.
    be_app->PostMessage(B_QUIT_REQUESTED);
}

void a_win::MessageReceived(BMessage* message)
{
    switch (message->what) {
    // Go() without an invoker waits for the button, and the alert then deletes itself, so nothing
    // here frees it.
    case 'abou':
        (new BAlert(nullptr, kAboutText, "Oki", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT))
            ->Go();
        break;
    case 'save':
        save();
        // Runs whatever the outcome of save(), but only after its failure alert has been
        // dismissed. Quit() destroys the window, so no member may be touched afterwards.
        Quit();
        break;
    case 'quit':
        Quit();
        break;
    default:
        break;
    }
}

void a_win::get_command()
{
    printf("get_command()\n");
    fflush(stdout);
    if (status_t status = read_command(my_app_node, &command, window_error_check); status == B_OK)
        text_field->SetText(command.String());
    else {
        // A failed read leaves the field empty and the window usable, so a command can still be
        // typed and saved.
        explain_attribute_failure(my_app_info.ref, status);
        text_field->SetText("");
    }
}

void a_win::save()
{
    command = text_field->Text();
    ssize_t written_bytes = write_command(&my_app_node, my_app_info.ref, command);
    // Success means exactly the whole text: for a command of 5 bytes only a result of 5 passes,
    // while a negative status or a count of 3 is reported.
    if (written_bytes != command.Length()) {
        explain_attribute_failure(my_app_info.ref, static_cast<status_t>(written_bytes));
        window_error_check("Error writing command-attribute to add-on\n"
                           "written_bytes != command.Length()",
                           static_cast<status_t>(written_bytes));
        (new BAlert(nullptr,
                    "It seems like Solvane couldn't save properly. You might want to "
                    "double-check that.",
                    "Ok", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT))
            ->Go();
    }
}
