/*
 * Takes the user's custom actions over into Kestrune's command folder in one pass. The actions of
 * the given file managers are gathered first, and the folder is opened, or made, only when there
 * are some. Each action is then translated to a command text, given a name made from its label,
 * and stored. One that cannot be taken is reported and counted without stopping the rest, and the
 * exit status comes from that count and any_problem().
 */
#include "Import.h"

#include <cstdio>

#include "CommandText.h"
#include "KestruneCommands.h"
#include "MenuFiles.h"
#include "UserActions.h"

namespace addon_menus {

namespace {

std::string quoted(const std::string& text) { return "\"" + printable(text) + "\""; }

} // namespace

int import_actions(const Places& places, const std::vector<const FileManager*>& managers)
{
    std::vector<std::string> from;
    for (const FileManager* manager : managers)
        from.push_back(split(manager->names, ' ')[0]);
    std::vector<UserAction> actions = user_actions(places, from);
    if (actions.empty()) {
        printf("No actions of your own to take (from Thunar, Nemo, Nautilus, Dolphin, Caja and "
               "pcmanfm-qt)\n");
        return any_problem() ? 1 : 0;
    }
    KestruneCommands library;
    std::string error;
    if (!library.open(&error)) {
        problem("Kestrune's command folder: " + error + "; nothing was taken");
        return 1;
    }
    int taken = 0, there = 0, left = 0;
    for (const UserAction& action : actions) {
        std::string command, why, given;
        std::string name = command_name(action.label);
        // An action needs both a text and a name. The translation's own reason is kept when it
        // fails; the empty name becomes the reason only when the translation worked.
        bool translated = kestrune_command(action, &command, &why);
        if (translated && name.empty())
            why = "its name gives no name for a command";
        if (!translated || name.empty()) {
            printf("%s: left out %s (%s): %s\n", action.manager, quoted(action.label).c_str(),
                   printable(action.source).c_str(), printable(why).c_str());
            left++;
            continue;
        }
        switch (library.add(name, command, &given, &error)) {
        case KestruneCommands::Added::New: {
            std::string clash =
                given == name ? "" : ", since a command " + quoted(name) + " was there";
            printf("%s: took %s as %s%s\n", action.manager, quoted(action.label).c_str(),
                   quoted(given).c_str(), clash.c_str());
            taken++;
            break;
        }
        // The same text already under this name or a numbered form of it counts as success, so
        // importing an unchanged action again adds no second copy.
        case KestruneCommands::Added::Same:
            printf("%s: %s is there already, as %s\n", action.manager, quoted(action.label).c_str(),
                   quoted(given).c_str());
            there++;
            break;
        case KestruneCommands::Added::Failed:
            problem(error);
            left++;
            break;
        }
    }
    printf("Took %d action%s into %s (%d there already, %d left out)\n", taken,
           taken == 1 ? "" : "s", printable(library.path()).c_str(), there, left);
    return left > 0 || any_problem() ? 1 : 0;
}

} // namespace addon_menus
