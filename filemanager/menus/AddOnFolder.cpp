#include "AddOnFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include <ElfFile.h>
#include <Resources.h>

#include "IconExport.h"
#include "Markup.h"
#include "MenuEntries.h"
#include "MenuFiles.h"

namespace addon_menus {

namespace {

// The side of the exported icons, in pixels.
constexpr int kIconSize = 64;

// The image's large icon as a PNG, or empty when it has none.
std::string icon_picture(const std::string& path)
{
    std::vector<kit::Resource> resources;
    if (kit::read_image_resources(path.c_str(), &resources) != B_OK)
        return "";
    const kit::Resource* icon = kit::find_resource(resources, 'ICON', 101);
    if (icon == nullptr || icon->data.size() != 32 * 32)
        return "";
    return kit::icon_png(icon->data, 32, kIconSize);
}

// The name in the icon theme of the icon exported for an add-on.
std::string exported_icon(const AddOn& addon) { return kPrefix + addon.id; }

} // namespace

std::string name_hash(const std::string& name)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
    return std::string(hex, 8);
}

std::string identifier(const std::string& name)
{
    std::string readable;
    for (unsigned char c : name) {
        if (readable.size() >= 32)
            break;
        readable.push_back(isalnum(c) ? static_cast<char>(c) : '_');
    }
    return readable + "-" + name_hash(name);
}

std::string icon_folder(const Places& places)
{
    return places.data + "/icons/hicolor/" + std::to_string(kIconSize) + "x" +
           std::to_string(kIconSize) + "/apps";
}

void sync_icons(const Places& places, const std::vector<AddOn>& addons)
{
    std::string folder = icon_folder(places);
    std::set<std::string> wanted;
    for (const AddOn& addon : addons) {
        if (addon.icon != exported_icon(addon))
            continue;
        std::string name = addon.icon + ".png";
        wanted.insert(name);
        bool changed = false;
        write_file(folder + "/" + name, icon_picture(addon.path), 0644, &changed);
    }
    std::vector<std::string> names;
    if (!folder_names(folder, &names))
        return;
    for (const std::string& name : names) {
        if (name.compare(0, strlen(kPrefix), kPrefix) == 0 && wanted.count(name) == 0)
            remove_file(folder + "/" + name);
    }
}

bool is_addon_image(const std::string& path)
{
    return kit::check_image_file(path.c_str()) == B_OK &&
           kit::image_exports(path.c_str(), "process_refs") == B_OK;
}

std::vector<AddOn> list_addons(const Places& places)
{
    std::string folder = places.addons();
    std::vector<AddOn> addons;
    std::vector<std::string> names;
    if (!folder_names(folder, &names)) {
        problem(folder + ": cannot be read: " + error_text(errno));
        return addons;
    }
    std::erase_if(names, [](const std::string& name) { return name[0] == '.'; });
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
        if (!S_ISREG(st.st_mode) || !is_addon_image(path)) {
            problem(path + ": left out: not an add-on image (an image exports process_refs)");
            continue;
        }
        if (name.find_first_of("\n\r\t") != std::string::npos || !markup::holds_text(name)) {
            problem(path + ": left out: a menu cannot show this name (a line break, a tab, "
                           "another control character or bytes that are not UTF-8)");
            continue;
        }
        AddOn addon{name, path, "", identifier(name), read_conditions(path)};
        addon.icon = addon.conditions.icon;
        if (addon.icon.empty())
            addon.icon =
                icon_picture(path).empty() ? "application-x-executable" : exported_icon(addon);
        addons.push_back(addon);
    }
    return addons;
}

bool add_installed(const Places& places, const std::string& name)
{
    std::string installed = places.bin + "/" + name;
    std::string path = places.addons() + "/" + name;
    return name == "Solvane" ? copy_with_attributes(installed, path)
                             : symlink(installed.c_str(), path.c_str()) == 0;
}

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
    // The add-ons folder is the user's from now on: it stays when the entries go.
    if (!make_folders(folder, false))
        return false;
    int seeded = 0;
    for (const char* name : {"Kestrune", "Solvane"}) {
        if (access((places.bin + "/" + name).c_str(), X_OK) == 0 && add_installed(places, name))
            seeded++;
    }
    printf("Made the add-ons folder %s%s\n", printable(folder).c_str(),
           seeded == 2 ? " with Kestrune and Solvane" : "");
    return true;
}

// Copies of the images in the add-ons folder find the kits through the run path entry that
// leads from an installed program to them (KIT_LIB_FROM_BIN). From the add-ons folder that
// entry leads to a place beside it, which is kept as a link to the kits of this installation.
namespace {

// Where the link goes; empty when it would lead out of the add-ons' own folders.
std::string kits_link(const Places& places)
{
    std::string link = normalized(places.addons() + "/" + KIT_LIB_FROM_BIN);
    std::string base = places.data + "/add-ons/";
    return link.compare(0, base.size(), base) == 0 ? link : "";
}

} // namespace

void link_kits(const Places& places)
{
    std::string kits = normalized(places.bin + "/" + KIT_LIB_FROM_BIN);
    if (access((kits + "/libkits.so").c_str(), R_OK) != 0)
        return; // not an installed tree: the build's images name the build's kits
    std::string link = kits_link(places);
    if (link.empty())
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
    std::string temporary = parent_of(link) + "/.addon-menus-link";
    unlink(temporary.c_str());
    if (symlink(kits.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), link.c_str()) != 0) {
        problem(link + ": cannot be made: " + error_text(errno));
        unlink(temporary.c_str());
        return;
    }
    note_made(link);
}

void unlink_kits(const Places& places)
{
    // A link to this installation's kits is taken for one made here, also by an earlier version
    // that kept no record of it.
    std::string link = kits_link(places);
    char target[PATH_MAX];
    ssize_t length = link.empty() ? -1 : readlink(link.c_str(), target, sizeof(target) - 1);
    if (length <= 0)
        return;
    if (was_made(link) || std::string(target, static_cast<size_t>(length)) ==
                              normalized(places.bin + "/" + KIT_LIB_FROM_BIN)) {
        if (remove_file(link))
            forget_made(link);
    }
}

} // namespace addon_menus
