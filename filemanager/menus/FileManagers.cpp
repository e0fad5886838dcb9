#include "FileManagers.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <sys/stat.h>

#include "MenuFiles.h"
#include "ThunarActions.h"

namespace addon_menus {

namespace {

const FileManager kFileManagers[] = {
    {"thunar", "Thunar", "thunar", nullptr, false, false, nullptr, nullptr},
    {"nemo", "Nemo", "nemo", "nemo/actions", false, false, nemo_entries, nullptr},
    {"nautilus", "Nautilus", "nautilus", "nautilus/scripts", true, true, nautilus_entries, nullptr},
    // Dolphin only takes service menus that may be executed.
    {"dolphin", "Dolphin", "dolphin", "kio/servicemenus", true, false, dolphin_entries, nullptr},
    {"actions caja pcmanfm-qt", "Caja, pcmanfm-qt (file-manager actions)", "caja pcmanfm-qt",
     "file-manager/actions", false, false, actions_entries, actions_menus},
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
    for (const AddOn& addon : addons)
        manager.entries(places, addon, &wanted);
    if (manager.shared != nullptr)
        manager.shared(addons, &wanted);
    return sync_folder(manager, *where, wanted);
}

} // namespace addon_menus
