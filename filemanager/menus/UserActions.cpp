/*
 * Collects the actions users made themselves for Thunar, Nemo, Nautilus, Dolphin and the shared
 * actions format into one list. user_actions runs the reader of each file manager asked for, and
 * the readers append to the same vector. Entries that addon-menus wrote are left out. A file that
 * cannot be read is reported and skipped, while an action that was read but cannot be taken over
 * stays in the list with the reason in its refusal. The command is kept in its manager's own
 * dialect, which is stored beside it.
 */
#include "UserActions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "FileManagers.h"
#include "KeyFile.h"
#include "Markup.h"
#include "MenuEntries.h"
#include "MenuFiles.h"
#include "Quoting.h"
#include "ThunarActions.h"

namespace addon_menus {

namespace {

// The names in folder, sorted; none when it is missing or cannot be read.
std::vector<std::string> sorted_names(const std::string& folder)
{
    std::vector<std::string> names;
    // A missing folder is normal for a file manager that is not used, so it gives no names and no
    // report.
    if (!folder_names(folder, &names))
        return {};
    // The file system gives names in no fixed order; sorting keeps the list of actions the same
    // from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The whole file, or false, reported, when it cannot be read.
bool read_source(const std::string& path, std::string* text)
{
    int error = 0;
    if (read_file(path, text, &error))
        return true;
    problem(path + ": cannot be read: " + error_text(error) + "; its actions are not taken");
    return false;
}

// The key file at path, or false, reported, when it cannot be read as one.
bool read_key_file(const std::string& path, std::vector<keyfile::Group>* groups)
{
    std::string text, error;
    if (!read_source(path, &text))
        return false;
    if (keyfile::parse(text, groups, &error))
        return true;
    problem(path + ": cannot be read as a key file (" + error + "); its actions are not taken");
    return false;
}

// A key file of a folder of actions, read.
struct KeyFile {
    std::string path;
    std::vector<keyfile::Group> groups;

    // Null when the file has no such group, which the callers test for before they look up a key.
    const keyfile::Group* group(const std::string& name) const
    {
        return keyfile::find_group(groups, name);
    }
};

// The files of folder with that ending that addon-menus did not write, read; one that cannot be
// read is reported and passed over.
std::vector<KeyFile> key_files(const std::string& folder, const std::string& ending)
{
    std::vector<KeyFile> files;
    for (const std::string& name : sorted_names(folder)) {
        KeyFile file{folder + "/" + name, {}};
        // The ending and the origin are checked first, so other kinds of files and those written
        // here never reach read_key_file and its reports.
        if (name.ends_with(ending) && !written_here(file.path) &&
            read_key_file(file.path, &file.groups))
            files.push_back(std::move(file));
    }
    return files;
}

// Fills in what the readers know from the start. An empty refusal means the action can be taken;
// readers set it, and the folder, afterwards.
UserAction action_of(const char* manager, const std::string& source, const std::string& label,
                     Dialect dialect, const std::string& command)
{
    return UserAction{manager, source, label, dialect, command, "", ""};
}

std::string value_of(const keyfile::Group& group, const std::string& key)
{
    // A missing key and an empty value give the same answer. Where the mere presence of a key
    // matters, as with Nemo's Quote, group.find is asked directly.
    const std::string* value = group.find(key);
    return value != nullptr ? *value : "";
}

// A label of Nemo's or the actions format, which expand codes in labels too: %% is a %.
std::string expanded_label(const std::string& label)
{
    std::string out;
    for (size_t i = 0; i < label.size(); i++) {
        out.push_back(label[i]);
        // Skips the second % of a pair, so "50%% _Off" becomes "50% _Off" here and "50% Off" after
        // gtk_shown. Any other code, such as %f, stays as written. The percent signs go first
        // because that is the text the mnemonic marks are then read from.
        if (label[i] == '%' && i + 1 < label.size() && label[i + 1] == '%')
            i++;
    }
    return gtk_shown(out);
}

// What every action needs, checked once it is read.
void check_basics(UserAction* action)
{
    // A reason already given by the reader is kept, as it says more than the general ones below.
    // So the readers set their own refusals before they call this.
    if (!action->refusal.empty())
        return;
    if (action->label.empty())
        action->refusal = "it has no name";
    else if (action->command.find_first_not_of(" \t\n") == std::string::npos)
        action->refusal = "it has no command";
}

// Thunar: the <action> elements of uca.xml.
void thunar_actions(const Places& places, std::vector<UserAction>* out)
{
    std::string path = thunar_actions_path(places);
    // No file means no actions and no report. A link that leads nowhere does count as present, so
    // read_source reports it.
    if (!lexists(path))
        return;
    std::string text, error;
    if (!read_source(path, &text))
        return;
    std::unique_ptr<markup::Element> root = markup::parse(text, &error);
    // Either the text is no markup at all, and error says why, or it is markup with another root.
    // The message below tells the two apart.
    if (root == nullptr || root->name != "actions") {
        problem(path + ": cannot be read as Thunar's actions (" +
                (root == nullptr ? error : "its root is <" + root->name + ">") +
                "); its actions are not taken");
        return;
    }
    for (const auto& element : root->children) {
        const markup::Element* id = element->child("unique-id");
        // An action belongs to addon-menus when its unique-id starts with kPrefix. One without an
        // id is the user's and is taken.
        if (element->name != "action" ||
            (id != nullptr && id->text.compare(0, strlen(kPrefix), kPrefix) == 0))
            continue;
        const markup::Element* name = element->child("name");
        const markup::Element* command = element->child("command");
        // Missing elements become empty strings, which check_basics turns into a refusal, so the
        // action is still listed.
        UserAction action = action_of("Thunar", path, name != nullptr ? gtk_shown(name->text) : "",
                                      Dialect::Thunar, command != nullptr ? command->text : "");
        check_basics(&action);
        out->push_back(action);
    }
}

// Nemo: the .nemo_action files of its actions folder.
void nemo_actions(const Places& places, std::vector<UserAction>* out)
{
    std::string folder = places.data + "/nemo/actions";
    for (const KeyFile& file : key_files(folder, ".nemo_action")) {
        const keyfile::Group* group = file.group("Nemo Action");
        if (group == nullptr)
            continue;
        UserAction action = action_of("Nemo", file.path, expanded_label(value_of(*group, "Name")),
                                      Dialect::Nemo, value_of(*group, "Exec"));
        // <program ...> names a program kept in the actions folder itself.
        std::string& command = action.command;
        // With <tool.sh %F> the brackets are cut off, the blank is found at 7, and the command
        // becomes the quoted path of tool.sh in the actions folder followed by " %F". The size
        // test leaves out a bare <>.
        if (command.size() > 2 && command.front() == '<' && command.back() == '>') {
            command = command.substr(1, command.size() - 2);
            size_t blank = command.find_first_of(" \t");
            std::string program = folder + "/" + command.substr(0, blank);
            // The path is quoted for the shell first, and then its percent signs are doubled so
            // that none is read as a code. The arguments after the blank keep their codes.
            command = quoting::percent(quoting::shell(program)) +
                      (blank == std::string::npos ? "" : command.substr(blank));
        }
        // The first reason that applies is the one given. Quote and Separator count as soon as the
        // key is there, even with an empty value.
        if (value_of(*group, "Active") == "false")
            action.refusal = "it is switched off (Active=false)";
        else if (value_of(*group, "Terminal") == "true")
            action.refusal = "it runs in a terminal (Terminal=true)";
        else if (group->find("Quote") != nullptr || group->find("Separator") != nullptr)
            action.refusal = "its Quote or Separator changes how Nemo writes the paths";
        check_basics(&action);
        out->push_back(action);
    }
}

// Nautilus: the executable files of its scripts folder and of the folders in it (its
// submenus), by their names.
void nautilus_scripts(const std::string& folder, std::vector<UserAction>* out)
{
    for (const std::string& name : sorted_names(folder)) {
        std::string path = folder + "/" + name;
        struct stat st;
        // Names with a leading dot are passed over. stat follows links, so a linked script counts
        // like a plain one, and a link that leads nowhere is dropped without a report.
        if (name[0] == '.' || stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // Scripts of a subfolder go into the same list under their bare names; the folder
            // shows only in their source path.
            nautilus_scripts(path, out);
            continue;
        }
        if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0 || written_here(path))
            continue;
        // The command is the script's path as it stands, unquoted; Dialect::Script marks it as
        // such. Name and path are never empty here, so check_basics is not needed.
        UserAction action = action_of("Nautilus", path, name, Dialect::Script, path);
        std::string text;
        if (!read_source(path, &text))
            continue;
        // The text is only searched, not understood: either variable's name anywhere in the script
        // is enough for a refusal.
        if (text.find("NAUTILUS_SCRIPT_SELECTED_URIS") != std::string::npos ||
            text.find("NAUTILUS_SCRIPT_CURRENT_URI") != std::string::npos)
            action.refusal = "it reads the URIs that Nautilus puts in its environment, and "
                             "Kestrune's commands give names and paths";
        out->push_back(action);
    }
}

// Dolphin: the actions of its service menus, each a [Desktop Action ID] named in Actions.
void dolphin_actions(const Places& places, std::vector<UserAction>* out)
{
    for (const char* where : {"/kio/servicemenus", "/kservices5/ServiceMenus"}) {
        for (const KeyFile& file : key_files(places.data + where, ".desktop")) {
            const keyfile::Group* entry = file.group("Desktop Entry");
            if (entry == nullptr)
                continue;
            // Dolphin offers a service menu of its own folder only when it may be executed.
            bool offered =
                strcmp(where, "/kio/servicemenus") != 0 || access(file.path.c_str(), X_OK) == 0;
            // Each ID listed in Actions gives one entry, even when its group is missing. The ID
            // then serves as the label, so the refusal can be shown under some name.
            for (const std::string& id : keyfile::list(value_of(*entry, "Actions"))) {
                const keyfile::Group* group = file.group("Desktop Action " + id);
                UserAction action =
                    action_of("Dolphin", file.path, group ? value_of(*group, "Name") : id,
                              Dialect::Dolphin, group ? value_of(*group, "Exec") : "");
                // The missing group is named before check_basics runs, which would otherwise only
                // say that there is no command.
                if (group == nullptr)
                    action.refusal = "its file has no [Desktop Action " + id + "]";
                else if (!offered)
                    action.refusal = "its file may not be executed, so Dolphin does not offer it";
                check_basics(&action);
                out->push_back(action);
            }
        }
    }
}

// The shared actions format: an action and its first profile, which holds the command.
void shared_actions(const Places& places, std::vector<UserAction>* out)
{
    for (const KeyFile& file : key_files(places.data + "/file-manager/actions", ".desktop")) {
        const keyfile::Group* entry = file.group("Desktop Entry");
        // An entry of type Menu is a submenu with no command of its own. A missing Type does not
        // match and is read as an action.
        if (entry == nullptr || value_of(*entry, "Type") == "Menu")
            continue;
        UserAction action =
            action_of("Caja, pcmanfm-qt", file.path, expanded_label(value_of(*entry, "Name")),
                      Dialect::Actions, "");
        // Only the first profile is used: with Profiles=a;b; the command comes from
        // [X-Action-Profile a], and b is not looked at. An empty list leaves profile null.
        std::vector<std::string> profiles = keyfile::list(value_of(*entry, "Profiles"));
        const keyfile::Group* profile =
            profiles.empty() ? nullptr : file.group("X-Action-Profile " + profiles[0]);
        // A missing ExecutionMode counts as Normal, so only another value that is written out
        // leads to a refusal.
        std::string mode = profile ? value_of(*profile, "ExecutionMode") : "";
        if (value_of(*entry, "Enabled") == "false")
            action.refusal = "it is switched off (Enabled=false)";
        else if (profile == nullptr)
            action.refusal = "it has no profile with its command";
        else if (!mode.empty() && mode != "Normal")
            action.refusal = "it runs in a terminal (ExecutionMode=" + mode + ")";
        // Filled in even for a refused action, so its entry still shows the command. Without a
        // profile the command stays empty, but a refusal is already set by then.
        if (profile != nullptr) {
            action.command = value_of(*profile, "Exec");
            action.folder = value_of(*profile, "Path");
        }
        check_basics(&action);
        out->push_back(action);
    }
}

} // namespace

std::string gtk_shown(const std::string& label)
{
    std::string out;
    // One underscore marks the mnemonic and is dropped, and the character after it is copied
    // unexamined, so a doubled one gives a single underscore: _Open becomes Open and a__b becomes
    // a_b. An underscore at the very end is dropped.
    for (size_t i = 0; i < label.size(); i++) {
        if (label[i] == '_' && i + 1 < label.size())
            i++;
        else if (label[i] == '_')
            continue;
        out.push_back(label[i]);
    }
    return out;
}

std::vector<UserAction> user_actions(const Places& places, const std::vector<std::string>& from)
{
    std::vector<UserAction> actions;
    // Names in from only switch readers on. Their order and repeats make no difference, as the
    // readers run in the fixed order below, and a name that matches none is ignored.
    auto wanted = [&](const char* name) {
        return std::find(from.begin(), from.end(), name) != from.end();
    };
    if (wanted("thunar"))
        thunar_actions(places, &actions);
    if (wanted("nemo"))
        nemo_actions(places, &actions);
    if (wanted("nautilus"))
        nautilus_scripts(places.data + "/nautilus/scripts", &actions);
    if (wanted("dolphin"))
        dolphin_actions(places, &actions);
    if (wanted("actions"))
        shared_actions(places, &actions);
    return actions;
}

} // namespace addon_menus
