// addon-menus: makes every image in the add-ons folder appear, under its file name, in the
// context menus of the file managers installed for this user, each entry calling run-addon
// with the selection; and takes those entries away again. See docs/file-managers.md.
//
//   addon-menus [--file-manager NAME]... [--all]   add or bring up to date
//   addon-menus --remove                            remove every entry it made
//   addon-menus --edit NAME                         start the add-on NAME as a program
//   addon-menus --print-folder                      print the add-ons folder
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <Resources.h>

#include "Markup.h"
#include "Quoting.h"

namespace {

const char kUsage[] = "usage: addon-menus [--file-manager NAME]... [--all]\n"
                      "       addon-menus --remove\n"
                      "       addon-menus --edit NAME\n"
                      "       addon-menus --print-folder\n";

const char kHelp[] =
    "Makes every add-on image in the add-ons folder appear, under its file name, in the\n"
    "context menu of the file managers installed for you; each entry runs run-addon with\n"
    "the selection. Running it again brings the entries up to date: new images get one,\n"
    "removed images lose theirs, and nothing changes when nothing did.\n"
    "\n"
    "  --file-manager NAME  only this file manager (may be repeated): thunar, nemo, nautilus,\n"
    "                       dolphin, or actions (the shared format of caja and pcmanfm-qt)\n"
    "  --all                every supported file manager, installed or not\n"
    "  --remove             remove every entry this command made, for every file manager\n"
    "  --edit NAME          start the add-on NAME of the add-ons folder as a program (for\n"
    "                       Solvane and its copies: the editor of their command)\n"
    "  --print-folder       print the add-ons folder and exit\n"
    "  --help, --version\n"
    "\n"
    "The add-ons folder is $XDG_DATA_HOME/add-ons/file-manager (by default\n"
    "~/.local/share/add-ons/file-manager); its first use puts Kestrune and Solvane in it.\n"
    "Files it did not write are never changed, apart from the actions of Thunar's uca.xml,\n"
    "in which only its own actions are added or taken out.\n";

// The first line of every file it writes, and the prefix of the names and ids it gives.
const char kMarker[] = "# Written by addon-menus; \"addon-menus --remove\" removes it.";
const char kPrefix[] = "addon-menus-";

bool gFailed = false;

void problem(const std::string& what)
{
    fprintf(stderr, "addon-menus: %s\n", what.c_str());
    gFailed = true;
}

std::string error_text(int error) { return strerror(error); }

std::string parent_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Resolves "." and ".." without looking at the file system.
std::string normalized(const std::string& path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

bool is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool lexists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool read_file(const std::string& path, std::string* contents, int* error)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return false;
    }
    contents->clear();
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *error = got < 0 ? errno : 0;
            close(fd);
            return got == 0;
        }
        contents->append(buffer, static_cast<size_t>(got));
    }
}

bool make_folders(const std::string& path)
{
    if (is_directory(path))
        return true;
    if (path != "/" && !make_folders(parent_of(path)))
        return false;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        problem(path + ": cannot be made: " + error_text(errno));
        return false;
    }
    return true;
}

// Writes contents to path through a new file renamed into place, so a reader never sees half
// of it; a file that already holds exactly this, with this mode, is left alone. Answers
// whether path now holds contents.
bool write_file(const std::string& path, const std::string& contents, mode_t mode, bool* changed)
{
    *changed = false;
    std::string old;
    int error = 0;
    struct stat st;
    if (read_file(path, &old, &error) && old == contents && stat(path.c_str(), &st) == 0 &&
        (st.st_mode & 07777) == mode)
        return true;
    if (!make_folders(parent_of(path)))
        return false;
    std::string temporary = parent_of(path) + "/." + kPrefix + "XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        problem(path + ": cannot be written: " + error_text(errno));
        return false;
    }
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t wrote = write(fd, contents.data() + done, contents.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    int saved = errno;
    bool ok = done == contents.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (!ok && saved == 0)
        saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        problem(path + ": cannot be written: " + error_text(saved));
        return false;
    }
    *changed = true;
    return true;
}

bool remove_file(const std::string& path)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        problem(path + ": cannot be removed: " + error_text(errno));
        return false;
    }
    return true;
}

std::string environment(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// An XDG base directory: the variable when it holds an absolute path, else the default.
std::string base_directory(const char* variable, const std::string& fallback)
{
    std::string value = environment(variable);
    return !value.empty() && value[0] == '/' ? value : fallback;
}

struct Places {
    std::string home;
    std::string data;   // $XDG_DATA_HOME
    std::string config; // $XDG_CONFIG_HOME
    std::vector<std::string> configDirs;
    std::string bin; // the folder of this program, where run-addon and the images are

    std::string addons() const { return data + "/add-ons/file-manager"; }
    std::string state() const { return data + "/add-ons/.addon-menus-created"; }
};

bool find_places(Places* places)
{
    places->home = environment("HOME");
    if (places->home.empty() || places->home[0] != '/') {
        problem("HOME is not set to an absolute path");
        return false;
    }
    places->data = base_directory("XDG_DATA_HOME", places->home + "/.local/share");
    places->config = base_directory("XDG_CONFIG_HOME", places->home + "/.config");
    std::string dirs = environment("XDG_CONFIG_DIRS");
    if (dirs.empty())
        dirs = "/etc/xdg";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t colon = dirs.find(':', at);
        if (colon == std::string::npos)
            colon = dirs.size();
        std::string dir = dirs.substr(at, colon - at);
        if (!dir.empty() && dir[0] == '/')
            places->configDirs.push_back(dir);
        at = colon + 1;
    }
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        problem("cannot find its own file: " + error_text(errno));
        return false;
    }
    places->bin = parent_of(std::string(self, static_cast<size_t>(length)));
    return true;
}

// One image of the add-ons folder.
struct AddOn {
    std::string name; // its file name: the label of its entries
    std::string path;
    std::string icon;
    std::string id; // stable, made of the name: for file names and action ids
};

std::string identifier(const std::string& name)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::string readable;
    for (unsigned char c : name) {
        if (readable.size() >= 32)
            break;
        readable.push_back(isalnum(c) ? static_cast<char>(c) : '_');
    }
    char hex[17];
    snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
    return readable + "-" + std::string(hex, 8);
}

bool valid_utf8(const std::string& text)
{
    std::string error;
    // The XML reader checks UTF-8 and the characters that markup can hold.
    return markup::parse("<n>" + markup::escape(text) + "</n>", &error) != nullptr;
}

// The images of the add-ons folder, by name. What is no image is reported and left out.
std::vector<AddOn> list_addons(const std::string& folder)
{
    std::vector<AddOn> addons;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        problem(folder + ": cannot be read: " + error_text(errno));
        return addons;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            problem(path + ": left out: " + error_text(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode))
            continue; // folders are no add-ons, and may hold anything
        if (!S_ISREG(st.st_mode) || kit::check_image_file(path.c_str()) != B_OK ||
            kit::image_exports(path.c_str(), "process_refs") != B_OK) {
            problem(path + ": left out: not an add-on image (an image exports process_refs)");
            continue;
        }
        if (name.find_first_of("\n\r\t") != std::string::npos || !valid_utf8(name)) {
            problem(path + ": left out: a menu cannot show this name (a line break, a tab or "
                           "bytes that are not UTF-8)");
            continue;
        }
        AddOn addon{name, path, "application-x-executable", identifier(name)};
        std::vector<kit::Resource> resources;
        if (kit::read_image_resources(path.c_str(), &resources) == B_OK) {
            const kit::Resource* signature = kit::find_resource(resources, "BEOS:APP_SIG");
            const std::string vendor = "application/x-vnd.";
            if (signature != nullptr) {
                std::string text(signature->data.begin(), signature->data.end());
                text = text.substr(0, text.find('\0'));
                if (text.compare(0, vendor.size(), vendor) == 0 && text.size() > vendor.size())
                    addon.icon = text.substr(vendor.size());
            }
        }
        addons.push_back(addon);
    }
    return addons;
}

// A file manager: where its entries go and what they hold.
struct FileManager {
    const char* name;     // for --file-manager and messages
    const char* label;    // as people know it
    const char* programs; // any of these on PATH: installed
};

const FileManager kThunar{"thunar", "Thunar", "thunar"};
const FileManager kNemo{"nemo", "Nemo", "nemo"};
const FileManager kNautilus{"nautilus", "Nautilus", "nautilus"};
const FileManager kDolphin{"dolphin", "Dolphin", "dolphin"};
const FileManager kActions{"actions", "Caja, pcmanfm-qt (file-manager actions)", "caja pcmanfm-qt"};
const FileManager* const kFileManagers[] = {&kThunar, &kNemo, &kNautilus, &kDolphin, &kActions};

bool on_path(const std::string& program)
{
    std::string path = environment("PATH");
    size_t at = 0;
    while (at <= path.size()) {
        size_t colon = path.find(':', at);
        if (colon == std::string::npos)
            colon = path.size();
        std::string dir = path.substr(at, colon - at);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        at = colon + 1;
    }
    return false;
}

bool installed(const FileManager& manager)
{
    std::string programs = manager.programs;
    size_t at = 0;
    while (at < programs.size()) {
        size_t blank = programs.find(' ', at);
        if (blank == std::string::npos)
            blank = programs.size();
        if (on_path(programs.substr(at, blank - at)))
            return true;
        at = blank + 1;
    }
    return false;
}

std::string description(const AddOn& addon)
{
    return "Run the add-on " + addon.name + " on the selection";
}

// The command of an entry, split the shell's way by the file manager, the selection last.
std::string shell_command(const Places& places, const AddOn& addon, const char* selection)
{
    return quoting::shell(places.bin + "/run-addon") + " " + quoting::shell(addon.path) + " -- " +
           selection;
}

// The same as a desktop entry's Exec value (quoting, percent signs and key-file escapes).
std::string exec_value(const Places& places, const AddOn& addon, const char* selection)
{
    std::string line = quoting::percent(quoting::exec_argument(places.bin + "/run-addon")) + " " +
                       quoting::percent(quoting::exec_argument(addon.path)) + " -- " + selection;
    return quoting::key_value(line);
}

// A folder of files, one per add-on, each marked as written here.
struct EntryFolder {
    std::string folder;
    std::string suffix;
    bool executable = false;
    bool namedByLabel = false; // the file's name is the label (Nautilus' scripts)
};

std::string entry_file_name(const EntryFolder& place, const AddOn& addon)
{
    return place.namedByLabel ? addon.name : kPrefix + addon.id + place.suffix;
}

bool written_here(const std::string& path)
{
    std::string contents;
    int error = 0;
    if (!read_file(path, &contents, &error))
        return false;
    // The marker is the first line, or the second after a script's interpreter line.
    std::string marker = std::string(kMarker) + "\n";
    if (contents.compare(0, marker.size(), marker) == 0)
        return true;
    size_t line = contents.find('\n');
    return contents.compare(0, 2, "#!") == 0 && line != std::string::npos &&
           contents.compare(line + 1, marker.size(), marker) == 0;
}

// Makes the folder hold exactly the wanted files among those written here; answers how many
// files changed.
int sync_folder(const EntryFolder& place, const std::map<std::string, std::string>& wanted)
{
    int changed = 0;
    if (DIR* dir = opendir(place.folder.c_str())) {
        std::vector<std::string> stale;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            std::string path = place.folder + "/" + name;
            if (name == "." || name == ".." || wanted.count(name) != 0)
                continue;
            if (!place.namedByLabel && name.compare(0, strlen(kPrefix), kPrefix) != 0)
                continue;
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && written_here(path))
                stale.push_back(path);
        }
        closedir(dir);
        for (const std::string& path : stale)
            changed += remove_file(path) ? 1 : 0;
    }
    for (const auto& [name, contents] : wanted) {
        std::string path = place.folder + "/" + name;
        if (lexists(path) && !written_here(path)) {
            problem(path + ": is not one of its files and stays as it is; the add-on " + name +
                    " gets no entry there");
            continue;
        }
        bool wrote = false;
        write_file(path, contents, place.executable ? 0755 : 0644, &wrote);
        changed += wrote ? 1 : 0;
    }
    return changed;
}

// A label in which an underscore marks the next letter as the keyboard mnemonic, as GTK's menu
// items read it: every underscore doubled to show as itself.
std::string gtk_label(const std::string& name)
{
    std::string label;
    for (char c : name) {
        label.push_back(c);
        if (c == '_')
            label.push_back('_');
    }
    return label;
}

// Nemo: one .nemo_action per add-on in its actions folder.
std::string nemo_entry(const Places& places, const AddOn& addon)
{
    return std::string(kMarker) +
           "\n[Nemo Action]\nName=" + quoting::key_value(quoting::percent(gtk_label(addon.name))) +
           "\nComment=" + quoting::key_value(quoting::percent(description(addon))) + "\nExec=" +
           quoting::key_value(quoting::percent(shell_command(places, addon, "")) + "%F") +
           "\nIcon-Name=" + quoting::key_value(addon.icon) + "\nSelection=any\nExtensions=any;\n";
}

// Nautilus: an executable script per add-on, named as the entry; the selection arrives as its
// arguments (names in the shown folder, which is the working directory, or URIs).
std::string nautilus_script(const Places& places, const AddOn& addon)
{
    return "#!/bin/sh\n" + std::string(kMarker) + "\nexec " +
           shell_command(places, addon, "\"$@\"") + "\n";
}

// Dolphin: a service menu per add-on.
std::string dolphin_entry(const Places& places, const AddOn& addon)
{
    std::string label;
    for (char c : addon.name) {
        label.push_back(c);
        if (c == '&') // a single & marks the keyboard accelerator
            label.push_back('&');
    }
    return std::string(kMarker) +
           "\n[Desktop Entry]\nType=Service\nName=" + quoting::key_value(addon.name) +
           "\nMimeType=all/all;\nActions=run;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\nX-KDE-Priority=TopLevel\n\n"
           "[Desktop Action run]\nName=" +
           quoting::key_value(label) + "\nIcon=" + quoting::key_value(addon.icon) +
           "\nExec=" + exec_value(places, addon, "%F") + "\n";
}

// The file-manager actions format (Caja, pcmanfm-qt and others): an action per add-on.
std::string actions_entry(const Places& places, const AddOn& addon)
{
    return std::string(kMarker) +
           "\n[Desktop Entry]\nType=Action\nName=" + quoting::key_value(addon.name) +
           "\nTooltip=" + quoting::key_value(description(addon)) +
           "\nIcon=" + quoting::key_value(addon.icon) +
           "\nProfiles=run;\n\n[X-Action-Profile run]\nName=" + quoting::key_value(addon.name) +
           "\nExec=" + exec_value(places, addon, "%F") + "\nMimeTypes=all/all;\n";
}

std::string thunar_action(const Places& places, const AddOn& addon)
{
    return "<action>\n\t<icon>" + markup::escape(addon.icon) + "</icon>\n\t<name>" +
           markup::escape(gtk_label(addon.name)) + "</name>\n\t<submenu></submenu>\n\t<unique-id>" +
           kPrefix + markup::escape(addon.id) + "</unique-id>\n\t<command>" +
           markup::escape(quoting::percent(shell_command(places, addon, "")) + "%F") +
           "</command>\n\t<description>" + markup::escape(description(addon)) +
           "</description>\n\t<range></range>\n\t<patterns>*</patterns>\n"
           "\t<directories/>\n\t<audio-files/>\n\t<image-files/>\n\t<other-files/>\n"
           "\t<text-files/>\n\t<video-files/>\n</action>\n";
}

const char kEmptyActions[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

// Thunar's own actions file: the actions written here are taken out (each with the line break
// after it) and the wanted ones put in before </actions>, at the start of its line when it has
// a line of its own. Everything else stays byte for byte. Answers false when the file cannot
// be read as Thunar's actions; text is then untouched.
bool merge_thunar_actions(const std::string& path, std::string* text, const std::string& wanted)
{
    std::string error;
    std::unique_ptr<markup::Element> root = markup::parse(*text, &error);
    if (root && root->name != "actions")
        error = "its root element is <" + root->name + ">, not <actions>";
    if (!error.empty()) {
        problem(path + ": cannot be read as Thunar's actions (" + error +
                "); it stays as it is and Thunar gets no entries");
        return false;
    }
    std::string merged = *text;
    for (auto it = root->children.rbegin(); it != root->children.rend(); ++it) {
        const markup::Element& action = **it;
        const markup::Element* id = action.child("unique-id");
        if (action.name != "action" || id == nullptr ||
            id->text.compare(0, strlen(kPrefix), kPrefix) != 0)
            continue;
        size_t end = action.end;
        if (end < merged.size() && merged[end] == '\n')
            end++;
        merged.erase(action.begin, end - action.begin);
    }
    root = markup::parse(merged, &error);
    size_t at = root->contentEnd;
    size_t lineStart = merged.find_last_of('\n', at == 0 ? 0 : at - 1);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    if (merged.find_first_not_of(" \t", lineStart) == at)
        at = lineStart;
    merged.insert(at, wanted);
    *text = merged;
    return true;
}

// The system's actions file, which Thunar shows while the user has none of their own.
std::string system_thunar_actions(const Places& places)
{
    for (const std::string& dir : places.configDirs) {
        std::string contents, error;
        int failure = 0;
        if (read_file(dir + "/Thunar/uca.xml", &contents, &failure) &&
            markup::parse(contents, &error))
            return contents;
    }
    return kEmptyActions;
}

std::set<std::string> read_created(const Places& places)
{
    std::set<std::string> created;
    std::string contents;
    int error = 0;
    if (read_file(places.state(), &contents, &error)) {
        size_t at = 0;
        while (at < contents.size()) {
            size_t line = contents.find('\n', at);
            if (line == std::string::npos)
                line = contents.size();
            if (line > at)
                created.insert(contents.substr(at, line - at));
            at = line + 1;
        }
    }
    return created;
}

void write_created(const Places& places, const std::set<std::string>& created)
{
    bool changed = false;
    if (created.empty()) {
        remove_file(places.state());
        return;
    }
    std::string contents;
    for (const std::string& path : created)
        contents += path + "\n";
    write_file(places.state(), contents, 0644, &changed);
}

// Thunar keeps all custom actions in one file. A user without one sees the system's; the
// first entries made here start the user's file from it, so those actions stay in the menu,
// and taking the last entries out again removes a file this command made once it holds
// nothing else.
int sync_thunar(const Places& places, const std::vector<AddOn>& addons)
{
    std::string path = places.config + "/Thunar/uca.xml";
    std::set<std::string> created = read_created(places);
    std::string wanted;
    for (const AddOn& addon : addons)
        wanted += thunar_action(places, addon);

    std::string text;
    int error = 0;
    bool exists = read_file(path, &text, &error);
    if (!exists && error != ENOENT) {
        problem(path + ": cannot be read: " + error_text(error) + "; it stays as it is");
        return 0;
    }
    if (!exists && wanted.empty())
        return 0;
    std::string base = system_thunar_actions(places);
    if (!exists)
        text = base;
    std::string merged = text;
    if (!merge_thunar_actions(path, &merged, wanted))
        return 0;
    if (wanted.empty() && created.count(path) != 0 && merged == base) {
        created.erase(path);
        bool removed = remove_file(path);
        write_created(places, created);
        return removed ? 1 : 0;
    }
    if (exists && merged == text)
        return 0;
    bool changed = false;
    struct stat st;
    mode_t mode = exists && stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
    if (write_file(path, merged, mode, &changed) && !exists) {
        created.insert(path);
        write_created(places, created);
    }
    return changed ? 1 : 0;
}

using EntryMaker = std::string (*)(const Places&, const AddOn&);

// Where the entries of a file manager that keeps one file per entry go, and what they hold.
EntryFolder entry_folder(const Places& places, const FileManager& manager, EntryMaker* make)
{
    EntryMaker maker;
    EntryFolder place;
    if (&manager == &kNemo) {
        place = {places.data + "/nemo/actions", ".nemo_action"};
        maker = nemo_entry;
    } else if (&manager == &kNautilus) {
        place = {places.data + "/nautilus/scripts", "", true, true};
        maker = nautilus_script;
    } else if (&manager == &kDolphin) {
        // Dolphin only takes service menus that may be executed.
        place = {places.data + "/kio/servicemenus", ".desktop", true};
        maker = dolphin_entry;
    } else {
        place = {places.data + "/file-manager/actions", ".desktop"};
        maker = actions_entry;
    }
    if (make != nullptr)
        *make = maker;
    return place;
}

int sync_manager(const Places& places, const FileManager& manager, const std::vector<AddOn>& addons,
                 std::string* where)
{
    if (&manager == &kThunar) {
        *where = places.config + "/Thunar/uca.xml";
        return sync_thunar(places, addons);
    }
    EntryMaker make = nullptr;
    EntryFolder place = entry_folder(places, manager, &make);
    *where = place.folder;
    std::map<std::string, std::string> wanted;
    for (const AddOn& addon : addons)
        wanted[entry_file_name(place, addon)] = make(places, addon);
    return sync_folder(place, wanted);
}

// Copies a file with its extended attributes (a Solvane's command travels with it).
bool copy_with_attributes(const std::string& from, const std::string& to)
{
    std::string contents;
    int error = 0;
    if (!read_file(from, &contents, &error)) {
        problem(from + ": cannot be read: " + error_text(error));
        return false;
    }
    bool changed = false;
    if (!write_file(to, contents, 0755, &changed))
        return false;
    std::vector<char> names(65536);
    ssize_t length = listxattr(from.c_str(), names.data(), names.size());
    for (ssize_t at = 0; length > 0 && at < length;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(strlen(name)) + 1;
        if (strncmp(name, "user.", 5) != 0)
            continue;
        std::vector<char> value(65536);
        ssize_t size = getxattr(from.c_str(), name, value.data(), value.size());
        if (size >= 0)
            setxattr(to.c_str(), name, value.data(), static_cast<size_t>(size), 0);
    }
    return true;
}

// The add-ons folder, made on first use with the installed Kestrune (a link, so it is always
// the installed one; its commands live in the settings folder) and a copy of Solvane (whose
// command is kept on its own file, which must be the user's).
bool prepare_folder(const Places& places)
{
    std::string folder = places.addons();
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            problem(folder + ": the add-ons folder is not a folder; nothing was changed");
            return false;
        }
        return true;
    }
    if (lexists(folder)) {
        problem(folder + ": the add-ons folder is a broken link; nothing was changed");
        return false;
    }
    if (!make_folders(folder))
        return false;
    std::vector<std::string> seeded;
    std::string kestrune = places.bin + "/Kestrune";
    if (access(kestrune.c_str(), X_OK) == 0 &&
        symlink(kestrune.c_str(), (folder + "/Kestrune").c_str()) == 0)
        seeded.push_back("Kestrune");
    std::string solvane = places.bin + "/Solvane";
    if (access(solvane.c_str(), X_OK) == 0 && copy_with_attributes(solvane, folder + "/Solvane"))
        seeded.push_back("Solvane");
    printf("Made the add-ons folder %s%s\n", folder.c_str(),
           seeded.size() == 2 ? " with Kestrune and Solvane" : "");
    return true;
}

// Copies of the images in the add-ons folder find the kits through the run path entry that
// leads from an installed program to them (KIT_LIB_FROM_BIN). From the add-ons folder that
// entry leads to a place beside it, which is kept as a link to the kits of this installation.
void link_kits(const Places& places)
{
    std::string kits = normalized(places.bin + "/" + KIT_LIB_FROM_BIN);
    if (access((kits + "/libkits.so").c_str(), R_OK) != 0)
        return; // not an installed tree: the build's images name the build's kits
    std::string link = normalized(places.addons() + "/" + KIT_LIB_FROM_BIN);
    std::string base = places.data + "/add-ons/";
    if (link.compare(0, base.size(), base) != 0)
        return;
    char target[PATH_MAX];
    ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == kits)
        return;
    if (length < 0 && lexists(link)) {
        problem(link + ": is not a link made here and stays as it is; images copied into the "
                       "add-ons folder may not start as programs");
        return;
    }
    if (!make_folders(parent_of(link)))
        return;
    std::string temporary = parent_of(link) + "/." + kPrefix + "link";
    unlink(temporary.c_str());
    if (symlink(kits.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), link.c_str()) != 0) {
        problem(link + ": cannot be made: " + error_text(errno));
        unlink(temporary.c_str());
    }
}

bool has_entries(const Places& places, const FileManager& manager)
{
    if (&manager == &kThunar) {
        std::string text, error;
        int failure = 0;
        std::string path = places.config + "/Thunar/uca.xml";
        return read_file(path, &text, &failure) &&
               text.find(std::string("<unique-id>") + kPrefix) != std::string::npos;
    }
    EntryFolder place = entry_folder(places, manager, nullptr);
    bool found = false;
    if (DIR* dir = opendir(place.folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != ".." &&
                (place.namedByLabel || name.compare(0, strlen(kPrefix), kPrefix) == 0) &&
                written_here(place.folder + "/" + name))
                found = true;
        }
        closedir(dir);
    }
    return found;
}

int update(const Places& places, const std::vector<const FileManager*>& managers)
{
    if (access((places.bin + "/run-addon").c_str(), X_OK) != 0) {
        problem(places.bin + "/run-addon: not found beside addon-menus; nothing was changed");
        return 1;
    }
    if (!prepare_folder(places))
        return 1;
    link_kits(places);
    std::vector<AddOn> addons = list_addons(places.addons());
    printf("%zu add-on%s in %s\n", addons.size(), addons.size() == 1 ? "" : "s",
           places.addons().c_str());
    for (const FileManager* manager : managers) {
        std::string where;
        int changed = sync_manager(places, *manager, addons, &where);
        printf("%s: %s (%s)\n", manager->label, where.c_str(),
               changed == 0 ? "unchanged" : "updated");
    }
    return gFailed ? 1 : 0;
}

int remove_all(const Places& places)
{
    for (const FileManager* manager : kFileManagers) {
        std::string where;
        if (sync_manager(places, *manager, {}, &where) > 0)
            printf("%s: removed the entries from %s\n", manager->label, where.c_str());
    }
    return gFailed ? 1 : 0;
}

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
    std::string installed = places.bin + "/" + name;
    if (!lexists(path) && (name == "Solvane" || name == "Kestrune") &&
        access(installed.c_str(), X_OK) == 0) {
        bool made = name == "Solvane" ? copy_with_attributes(installed, path)
                                      : symlink(installed.c_str(), path.c_str()) == 0;
        if (!made)
            return 1;
    }
    if (kit::check_image_file(path.c_str()) != B_OK ||
        kit::image_exports(path.c_str(), "process_refs") != B_OK) {
        problem(path + ": no add-on image of that name in the add-ons folder");
        return 1;
    }
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execv(path.c_str(), argv);
    problem(path + ": cannot be started: " + error_text(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const FileManager*> managers;
    bool all = false, removing = false, printFolder = false;
    std::string editing;
    bool editGiven = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        for (const char* option : {"--file-manager", "--edit"}) {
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
            all = true;
        } else if (arg == "--remove") {
            removing = true;
        } else if (arg == "--print-folder") {
            printFolder = true;
        } else if (arg == "--edit" && hasValue) {
            editing = value;
            editGiven = true;
        } else if (arg == "--file-manager" && hasValue) {
            const FileManager* found = nullptr;
            for (const FileManager* manager : kFileManagers)
                found = value == manager->name ? manager : found;
            if (found == nullptr) {
                fprintf(stderr,
                        "addon-menus: unknown file manager %s (thunar, nemo, nautilus, dolphin "
                        "or actions)\n",
                        value.c_str());
                return 2;
            }
            managers.push_back(found);
        } else {
            fprintf(stderr, "addon-menus: %s %s\n%s",
                    arg == "--edit" || arg == "--file-manager" ? "a value is missing after"
                                                               : "unknown argument",
                    arg.c_str(), kUsage);
            return 2;
        }
    }
    if (int(removing) + int(printFolder) + int(editGiven) + int(all || !managers.empty()) > 1) {
        fprintf(stderr,
                "addon-menus: give one of --remove, --edit, --print-folder or the file "
                "managers\n%s",
                kUsage);
        return 2;
    }
    Places places;
    if (!find_places(&places))
        return 1;
    if (printFolder) {
        printf("%s\n", places.addons().c_str());
        return 0;
    }
    if (removing)
        return remove_all(places);
    if (editGiven)
        return edit(places, editing);
    if (all) {
        managers.assign(std::begin(kFileManagers), std::end(kFileManagers));
    } else if (managers.empty()) {
        // The installed ones, and those that have entries from an earlier run, so that no
        // entry outlives its image.
        for (const FileManager* manager : kFileManagers) {
            if (installed(*manager) || has_entries(places, *manager))
                managers.push_back(manager);
        }
        if (managers.empty())
            printf("No supported file manager is installed (thunar, nemo, nautilus, dolphin, "
                   "caja, pcmanfm-qt); --all writes the entries of all of them\n");
    }
    return update(places, managers);
}
