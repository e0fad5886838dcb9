// Solvane's two entry points: the add-on entry, which runs the stored command on the selection
// at once, and the program, which edits that command.
#include <Alert.h>
#include <Entry.h>
#include <Message.h>
#include <Node.h>

#include "A_win.h"
#include "command_attribute.h"
#include "command_line.h"
#include "selection.h"
#include "status_diagnostics.h"
#include "tp_app.h"

// Runs or edits one stored command, depending on how the file is started. process_refs finds its
// own file, gathers the selection, reads the command and hands both to expand_and_run. main builds
// the application object and runs its loop until it quits.
const char app_signature[] = "application/x-vnd.Ovelsted-Solvane";

BWindow* new_editor_window() { return new a_win(); }

namespace {

const char kMissingCommand[] =
    "Solvane can't read it's settings!\n\nInitially, there is no command set.\nYou add one by "
    "double-clicking the icon of Solvane, and then entering the command.\n\nBtw, since Solvane "
    "is a single-command add-on, you may well rename it, giving it a suitable name, describing "
    "the action it performs.\n\nThe command is stored as an attibute to the add-on file, and is "
    "not even shared between copies. This way you can have several copies of Solvane, with "
    "different names/commands/shortcuts.";

} // namespace

extern "C" _EXPORT void process_refs(entry_ref dir_ref, BMessage* message, void* /*reserved*/)
{
    BNode my_app_node;
    entry_ref my_app_ref;
    find_own_file(&my_app_node, &my_app_ref);

    selection_vars vars;
    // Tested before the command is read, so a call with nothing to work on returns before the
    // alert below, even when no command is set.
    if (!get_selection(dir_ref, message, &vars))
        return;

    BString command;
    // A node that find_own_file left unset fails here too, and so ends in the same alert.
    if (status_t status = read_command(my_app_node, &command, error_check); status != B_OK) {
        explain_attribute_failure(my_app_ref, status);
        (new BAlert(nullptr, kMissingCommand, "well", nullptr, nullptr, B_WIDTH_AS_USUAL,
                    B_INFO_ALERT))
            ->Go();
        return;
    }
    expand_and_run(command, vars);
}

int main()
{
    tp_app app;
    app.Run();
    return 0;
}
