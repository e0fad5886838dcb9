#include "FileManagers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include <sys/stat.h>

#include "MenuFiles.h"
#include "ThunarActions.h"

namespace addon_menus {

namespace {

const FileManager kFileManagers[] = {
    {"thunar", "Thunar", "thunar", nullptr, false, false, nullptr, nullptr, false},
    {"nemo", "Nemo", "nemo", "nemo/actions", false, false, nemo_entries, nullptr, false},
    {"nautilus", "Nautilus", "nautilus", "nautilus/scripts", true, true, nautilus_entries, nullptr,
     false},
    // Dolphin only takes service menus that may be executed.
    {"dolphin", "Dolphin", "dolphin", "kio/servicemenus", true, false, nullptr, dolphin_menus,
     false},
    {"actions caja pcmanfm-qt", "Caja, pcmanfm-qt (file-manager actions)", "caja pcmanfm-qt",
     "file-manager/actions", false, false, actions_entries, actions_menus, true},
};

std::string entry_folder(const Places& places, const FileManager& manager)
{
    return places.data + "/" + manager.folder;
}

// Whether a file of that name in the folder may be one written here.
bool may_be_ours(const FileManager& manager, const std::string& name)
{
    return manager.namedByLabel || name.compare(0, strlen(kPrefix), kPrefix) == 0;
}

// The regular files below folder that may be written here, as paths below it; the folders of a
// file manager whose folders are submenus are looked into too.
std::vector<std::string> candidates(const FileManager& manager, const std::string& folder,
                                    const std::string& below = "")
{
    std::vector<std::string> found, names;
    if (!folder_names(folder + below, &names))
        return found;
    for (const std::string& name : names) {
        std::string relative = below.empty() ? name : below.substr(1) + "/" + name;
        struct stat st;
        if (lstat((folder + below + "/" + name).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && manager.namedByLabel && name[0] != '.') {
            std::vector<std::string> inner = candidates(manager, folder, below + "/" + name);
            found.insert(found.end(), inner.begin(), inner.end());
        } else if (S_ISREG(st.st_mode) && may_be_ours(manager, name)) {
            found.push_back(relative);
        }
    }
    return found;
}

// Makes the folder hold exactly the wanted files among those written here; answers how many
// files changed.
int sync_folder(const FileManager& manager, const std::string& folder, const EntryFiles& wanted)
{
    int changed = 0;
    for (const std::string& name : candidates(manager, folder)) {
        std::string path = folder + "/" + name;
        if (wanted.count(name) == 0 && written_here(path))
            changed += remove_file(path) ? 1 : 0;
    }
    for (const auto& [name, contents] : wanted) {
        std::string path = folder + "/" + name;
        if (lexists(path) && !written_here(path)) {
            problem(path + ": is not one of its files and stays as it is; the add-on " + name +
                    " gets no entry there");
            continue;
        }
        bool wrote = false;
        write_file(path, contents, manager.executable ? 0755 : 0644, &wrote);
        changed += wrote ? 1 : 0;
    }
    return changed;
}

// Caja reads the actions folder in the order the file system lists it and takes an action into
// a submenu only when it has read the submenu's file first; the order is the file system's (on
// ext4 that of a hash of the names). A submenu's file is therefore given a name with a number
// (STEM-nN.desktop) that the file system lists before its entries, found by trying; a later
// run keeps the name it has.
const char kMenuStart[] = "menu-";
const char kNumber[] = "-n";
const char kDesktop[] = ".desktop";

bool is_menu_file(const std::string& name)
{
    return name.compare(0, strlen(kPrefix) + strlen(kMenuStart),
                        std::string(kPrefix) + kMenuStart) == 0;
}

// The name of a submenu's file without its number and ending.
std::string menu_stem(const std::string& name)
{
    std::string stem = name.substr(0, name.size() - strlen(kDesktop));
    size_t at = stem.rfind(kNumber);
    if (at != std::string::npos && at + strlen(kNumber) < stem.size() &&
        stem.find_first_not_of("0123456789", at + strlen(kNumber)) == std::string::npos)
        stem.resize(at);
    return stem;
}

// The name the submenu's file wanted under name has now, numbered, when it is there.
std::string current_menu_name(const std::string& folder, const std::string& wanted)
{
    std::vector<std::string> names;
    folder_names(folder, &names);
    for (const std::string& name : names) {
        if (name != wanted && is_menu_file(name) && menu_stem(name) == menu_stem(wanted) &&
            written_here(folder + "/" + name))
            return name;
    }
    return wanted;
}

void keep_menu_names(const std::string& folder, EntryFiles* wanted)
{
    EntryFiles renamed;
    for (auto& [name, text] : *wanted)
        renamed[is_menu_file(name) ? current_menu_name(folder, name) : name] = std::move(text);
    *wanted = std::move(renamed);
}

// Whether folder lists the file name before every file of the entries items.
bool listed_first(const std::string& folder, const std::string& name,
                  const std::vector<std::string>& items)
{
    std::vector<std::string> listed;
    folder_names(folder, &listed);
    for (const std::string& entry : listed) {
        if (entry == name)
            return true;
        for (const std::string& item : items) {
            if (entry == item + kDesktop)
                return false;
        }
    }
    return true;
}

// Renames each submenu's file until the folder lists it before the files of its entries.
void list_menus_first(const std::string& folder, const EntryFiles& wanted)
{
    const std::string key = "\nItemsList=";
    for (const auto& [menu, text] : wanted) {
        size_t list = text.find(key);
        if (!is_menu_file(menu) || list == std::string::npos)
            continue;
        list += key.size();
        std::vector<std::string> items =
            split(text.substr(list, text.find('\n', list) - list), ';');
        std::string name = menu;
        for (int attempt = 1; attempt <= 500 && !listed_first(folder, name, items); attempt++) {
            std::string next = menu_stem(menu) + kNumber + std::to_string(attempt) + kDesktop;
            if (lexists(folder + "/" + next))
                continue;
            if (rename((folder + "/" + name).c_str(), (folder + "/" + next).c_str()) != 0) {
                problem(folder + "/" + name + ": cannot be renamed: " + error_text(errno));
                break;
            }
            name = next;
        }
    }
}

} // namespace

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

std::span<const FileManager> file_managers() { return kFileManagers; }

const FileManager* find_file_manager(const std::string& name)
{
    for (const FileManager& manager : kFileManagers) {
        for (const std::string& known : split(manager.names, ' ')) {
            if (name == known)
                return &manager;
        }
    }
    return nullptr;
}

bool installed(const FileManager& manager)
{
    for (const std::string& program : split(manager.programs, ' ')) {
        if (on_path(program))
            return true;
    }
    return false;
}

bool has_entries(const Places& places, const FileManager& manager)
{
    if (manager.folder == nullptr)
        return has_thunar_entries(places);
    std::string folder = entry_folder(places, manager);
    std::vector<std::string> names = candidates(manager, folder);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return written_here(folder + "/" + name); });
}

int sync_manager(const Places& places, const FileManager& manager, const std::vector<AddOn>& addons,
                 std::string* where)
{
    if (manager.folder == nullptr) {
        *where = thunar_actions_path(places);
        return sync_thunar(places, addons);
    }
    *where = entry_folder(places, manager);
    EntryFiles wanted;
    for (const AddOn& addon : addons) {
        if (manager.entries != nullptr)
            manager.entries(places, addon, &wanted);
    }
    if (manager.shared != nullptr)
        manager.shared(places, addons, &wanted);
    if (!manager.menusListedFirst)
        return sync_folder(manager, *where, wanted);
    keep_menu_names(*where, &wanted);
    int changed = sync_folder(manager, *where, wanted);
    list_menus_first(*where, wanted);
    return changed;
}

} // namespace addon_menus
