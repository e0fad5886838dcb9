// addon-menus: makes every image in the add-ons folder appear, under its file name, in the
// context menus of the file managers installed for this user, each entry calling run-addon
// with the selection; and takes those entries away again. See docs/file-managers.md.
//
//   addon-menus [--file-manager NAME]... [--all]   add or bring up to date
//   addon-menus --watch [--file-manager NAME]...     keep them up to date, running on
//   addon-menus --remove                            remove every entry it made
//   addon-menus --edit NAME                         start the add-on NAME as a program
//   addon-menus --set IMAGE KEY=VALUE...            store where the add-on's entries show
//   addon-menus --show IMAGE                        print that
//   addon-menus --import [--file-manager NAME]...   take the user's own actions into Kestrune
//   addon-menus --print-folder                      print the add-ons folder
//
// This file is its command line and its three commands; MenuPlaces and MenuFiles say where
// things are and do its file work, AddOnFolder keeps the add-ons folder, MenuEntries makes the
// entries' texts, FileManagers holds the table of file managers and brings their entries up to
// date, ThunarActions merges Thunar's into its actions file; Import takes the user's own actions
// (UserActions) into Kestrune's library (KestruneCommands), their commands made by CommandText.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "AddOnFolder.h"
#include "FileManagers.h"
#include "Import.h"
#include "MenuFiles.h"
#include "MenuPlaces.h"
#include "Watch.h"

namespace addon_menus {
namespace {

const char kUsage[] = "usage: addon-menus [--file-manager NAME]... [--all]\n"
                      "       addon-menus --watch [--file-manager NAME]... [--all]\n"
                      "       addon-menus --remove\n"
                      "       addon-menus --edit NAME\n"
                      "       addon-menus --set IMAGE KEY=VALUE...\n"
                      "       addon-menus --show IMAGE\n"
                      "       addon-menus --import [--file-manager NAME]...\n"
                      "       addon-menus --print-folder\n";

const char kHelp[] =
    "Makes every add-on image in the add-ons folder appear, under its file name, in the\n"
    "context menu of the file managers installed for you; each entry runs run-addon with\n"
    "the selection. Running it again brings the entries up to date: new images get one,\n"
    "removed images lose theirs, and nothing changes when nothing did.\n"
    "\n"
    "  --file-manager NAME  only this file manager (may be repeated): thunar, nemo, nautilus,\n"
    "                       dolphin, caja or pcmanfm-qt (the last two share one format,\n"
    "                       also called actions)\n"
    "  --all                every supported file manager, installed or not\n"
    "  --watch              keep running, and bring the entries up to date whenever an image\n"
    "                       of the add-ons folder or its conditions change (the systemd user\n"
    "                       unit addon-menus.service runs it)\n"
    "  --remove             remove every entry this command made, for every file manager\n"
    "  --edit NAME          start the add-on NAME of the add-ons folder as a program (for\n"
    "                       Solvane and its copies: the editor of their command)\n"
    "  --set IMAGE KEY=VALUE...\n"
    "                       store on the add-on IMAGE (a name in the add-ons folder, or a\n"
    "                       path) where its entries show, then make the entries again;\n"
    "                       KEY= clears a key. Keys: patterns (shell patterns on the names,\n"
    "                       separated by ;, any case), types (MIME types separated by ;,\n"
    "                       like image/*), selection (files, folders or any), count (single,\n"
    "                       multiple or any), submenu (a submenu's label), icon (an icon\n"
    "                       name or an absolute path)\n"
    "  --show IMAGE         print what --set stored on IMAGE, as KEY=VALUE lines\n"
    "  --import             take the custom actions you made in the file managers (or in\n"
    "                       those named with --file-manager) into Kestrune's commands, each\n"
    "                       under its name; prints what it took and what it could not\n"
    "  --print-folder       print the add-ons folder and exit\n"
    "  --help, --version\n"
    "\n"
    "The add-ons folder is $XDG_DATA_HOME/add-ons/file-manager (by default\n"
    "~/.local/share/add-ons/file-manager); its first use puts Kestrune and Solvane in it.\n"
    "Files it did not write are never changed, apart from the actions of Thunar's uca.xml,\n"
    "in which only its own actions are added or taken out.\n";

// Brings the entries of these file managers up to date with the add-ons folder.
int update(const Places& places, const std::vector<const FileManager*>& managers)
{
    if (access((places.bin + "/run-addon").c_str(), X_OK) != 0) {
        problem(places.bin + "/run-addon: not found beside addon-menus; nothing was changed");
        return 1;
    }
    if (!prepare_folder(places))
        return 1;
    link_kits(places);
    std::vector<AddOn> addons = list_addons(places);
    printf("%zu add-on%s in %s\n", addons.size(), addons.size() == 1 ? "" : "s",
           printable(places.addons()).c_str());
    sync_icons(places, addons);
    for (const FileManager* manager : managers) {
        std::string where;
        int changed = sync_manager(places, *manager, addons, &where);
        printf("%s: %s (%s)\n", manager->label, printable(where).c_str(),
               changed == 0 ? "unchanged" : "updated");
    }
    return any_problem() ? 1 : 0;
}

int remove_all(const Places& places)
{
    for (const FileManager& manager : file_managers()) {
        std::string where;
        if (sync_manager(places, manager, {}, &where) > 0)
            printf("%s: removed the entries from %s\n", manager.label, printable(where).c_str());
    }
    sync_icons(places, {});
    unlink_kits(places);
    return any_problem() ? 1 : 0;
}

// The image that --set and --show name: a name in the add-ons folder, or a path.
std::string image_path(const Places& places, const std::string& image)
{
    if (image.find('/') != std::string::npos)
        return image;
    return places.addons() + "/" + image;
}

int show(const Places& places, const std::string& image)
{
    std::string path = image_path(places, image);
    if (!is_addon_image(path)) {
        problem(path + ": no add-on image");
        return 1;
    }
    fputs(show_conditions(path).c_str(), stdout);
    return 0;
}

int set(const Places& places, const std::string& image, const std::vector<std::string>& pairs,
        const std::vector<const FileManager*>& managers)
{
    std::string path = image_path(places, image);
    if (!is_addon_image(path)) {
        problem(path + ": no add-on image");
        return 1;
    }
    // Every pair is checked before any is stored.
    for (const std::string& pair : pairs) {
        size_t equals = pair.find('=');
        std::string wrong = equals == std::string::npos
                                ? "give KEY=VALUE, not " + pair
                                : check_condition(pair.substr(0, equals), pair.substr(equals + 1));
        if (!wrong.empty()) {
            fprintf(stderr, "addon-menus: --set: %s\n", printable(wrong).c_str());
            return 2;
        }
    }
    for (const std::string& pair : pairs) {
        size_t equals = pair.find('=');
        std::string failed = store_condition(path, pair.substr(0, equals), pair.substr(equals + 1));
        if (!failed.empty()) {
            problem(path + ": the conditions cannot be stored: " + failed);
            return 1;
        }
    }
    return update(places, managers);
}

// Starts the add-on name of the add-ons folder as a program; the installed Kestrune and Solvane
// are put there first when they are missing.
int edit(const Places& places, const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        problem("--edit takes the name of an add-on in the add-ons folder");
        return 2;
    }
    if (!prepare_folder(places))
        return 1;
    link_kits(places);
    std::string path = places.addons() + "/" + name;
    if (!lexists(path) && (name == "Solvane" || name == "Kestrune") &&
        access((places.bin + "/" + name).c_str(), X_OK) == 0 && !add_installed(places, name))
        return 1;
    if (!is_addon_image(path)) {
        problem(path + ": no add-on image of that name in the add-ons folder");
        return 1;
    }
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execv(path.c_str(), argv);
    problem(path + ": cannot be started: " + error_text(errno));
    return 1;
}

// The file managers to update when none is named: the installed ones, and those that have
// entries from an earlier run, so that no entry outlives its image.
std::vector<const FileManager*> present_file_managers(const Places& places)
{
    std::vector<const FileManager*> managers;
    for (const FileManager& manager : file_managers()) {
        if (installed(manager) || has_entries(places, manager))
            managers.push_back(&manager);
    }
    if (managers.empty())
        printf("No supported file manager is installed (thunar, nemo, nautilus, dolphin, "
               "caja, pcmanfm-qt); --all writes the entries of all of them\n");
    return managers;
}

// What the command line asks for.
struct Options {
    std::vector<const FileManager*> managers; // named with --file-manager
    bool all = false;
    bool removing = false;
    bool printFolder = false;
    bool watching = false;
    bool editing = false;
    std::string editName;
    bool setting = false;
    bool showing = false;
    bool importing = false;
    std::string image;              // of --set and --show
    std::vector<std::string> pairs; // of --set
};

// Reads the command line; answers -1 to go on, else the exit status: 0 after --help or
// --version, 2 after a mistake, told on standard error with the usage.
int read_arguments(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        for (const char* option : {"--file-manager", "--edit", "--set", "--show"}) {
            std::string with = std::string(option) + "=";
            if (arg.compare(0, with.size(), with) == 0) {
                value = arg.substr(with.size());
                arg = option;
                hasValue = true;
            } else if (arg == option && i + 1 < argc) {
                value = argv[++i];
                hasValue = true;
            }
        }
        if (arg == "--help" || arg == "-h") {
            printf("%s\n%s", kUsage, kHelp);
            return 0;
        } else if (arg == "--version") {
            printf("addon-menus %s\n", KIT_VERSION);
            return 0;
        } else if (arg == "--all") {
            options->all = true;
        } else if (arg == "--remove") {
            options->removing = true;
        } else if (arg == "--watch") {
            options->watching = true;
        } else if (arg == "--import") {
            options->importing = true;
        } else if (arg == "--print-folder") {
            options->printFolder = true;
        } else if (arg == "--edit" && hasValue) {
            options->editName = value;
            options->editing = true;
        } else if ((arg == "--set" || arg == "--show") && hasValue) {
            options->image = value;
            (arg == "--set" ? options->setting : options->showing) = true;
            // The pairs of --set follow its image.
            while (arg == "--set" && i + 1 < argc && strchr(argv[i + 1], '=') != nullptr &&
                   strncmp(argv[i + 1], "--", 2) != 0)
                options->pairs.push_back(argv[++i]);
            if (arg == "--set" && options->pairs.empty()) {
                fprintf(stderr, "addon-menus: --set needs KEY=VALUE after the image\n%s", kUsage);
                return 2;
            }
        } else if (arg == "--file-manager" && hasValue) {
            const FileManager* found = find_file_manager(value);
            if (found == nullptr) {
                fprintf(stderr,
                        "addon-menus: unknown file manager %s (thunar, nemo, nautilus, dolphin, "
                        "caja or pcmanfm-qt)\n",
                        printable(value).c_str());
                return 2;
            }
            options->managers.push_back(found);
        } else {
            bool valued =
                arg == "--edit" || arg == "--file-manager" || arg == "--set" || arg == "--show";
            fprintf(stderr, "addon-menus: %s %s\n%s",
                    valued ? "a value is missing after" : "unknown argument",
                    printable(arg).c_str(), kUsage);
            return 2;
        }
    }
    // One command at most; the file managers may be named for the commands that work on them.
    int commands = int(options->removing) + int(options->printFolder) + int(options->editing) +
                   int(options->showing) + int(options->setting) + int(options->watching) +
                   int(options->importing);
    bool named = options->all || !options->managers.empty();
    if (commands > 1 || (named && (options->removing || options->printFolder || options->editing ||
                                   options->showing))) {
        fprintf(stderr,
                "addon-menus: give one of --remove, --edit, --set, --show, --watch, --import, "
                "--print-folder or the file managers\n%s",
                kUsage);
        return 2;
    }
    return -1;
}

} // namespace
} // namespace addon_menus

int main(int argc, char** argv)
{
    using namespace addon_menus;
    Options options;
    if (int status = read_arguments(argc, argv, &options); status >= 0)
        return status;
    Places places;
    if (!find_places(&places))
        return 1;
    if (options.printFolder) {
        printf("%s\n", places.addons().c_str());
        return 0;
    }
    if (options.showing)
        return show(places, options.image);
    if (options.editing)
        return edit(places, options.editName);
    if (options.importing) {
        // From every file manager unless some are named: old actions outlive their program.
        std::vector<const FileManager*> from = options.managers;
        for (const FileManager& manager : file_managers()) {
            if (options.managers.empty())
                from.push_back(&manager);
        }
        return import_actions(places, from);
    }
    load_record(places.state());
    int status = 0;
    if (options.removing) {
        status = remove_all(places);
    } else {
        std::vector<const FileManager*> managers = options.managers;
        if (options.all) {
            for (const FileManager& manager : file_managers())
                managers.push_back(&manager);
        } else if (managers.empty()) {
            managers = present_file_managers(places);
        }
        if (options.watching) {
            return watch(places, [&] {
                update(places, options.all || !options.managers.empty()
                                   ? managers
                                   : present_file_managers(places));
                save_record();
            });
        }
        status = options.setting ? set(places, options.image, options.pairs, managers)
                                 : update(places, managers);
    }
    save_record();
    return status != 0 || any_problem() ? std::max(status, 1) : 0;
}
