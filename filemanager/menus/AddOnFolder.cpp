#include "AddOnFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include <Resources.h>

#include "Markup.h"
#include "MenuFiles.h"

namespace addon_menus {

namespace {

// The readable start of the name and a hash of all of it, so that names alike at the start
// still get ids of their own.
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

// The icon of an image is named after its signature, without the vendor prefix; an image
// without one gets the theme's icon of a program.
std::string icon_name(const std::string& path)
{
    std::vector<kit::Resource> resources;
    if (kit::read_image_resources(path.c_str(), &resources) == B_OK) {
        const kit::Resource* signature = kit::find_resource(resources, "BEOS:APP_SIG");
        const std::string vendor = "application/x-vnd.";
        if (signature != nullptr) {
            std::string text(signature->data.begin(), signature->data.end());
            text = text.substr(0, text.find('\0'));
            if (text.compare(0, vendor.size(), vendor) == 0 && text.size() > vendor.size())
                return text.substr(vendor.size());
        }
    }
    return "application-x-executable";
}

} // namespace

bool is_addon_image(const std::string& path)
{
    return kit::check_image_file(path.c_str()) == B_OK &&
           kit::image_exports(path.c_str(), "process_refs") == B_OK;
}

std::vector<AddOn> list_addons(const std::string& folder)
{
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
        if (name.find_first_of("\n\r\t") != std::string::npos || !valid_utf8(name)) {
            problem(path + ": left out: a menu cannot show this name (a line break, a tab or "
                           "bytes that are not UTF-8)");
            continue;
        }
        addons.push_back({name, path, icon_name(path), identifier(name)});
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
    if (!make_folders(folder))
        return false;
    int seeded = 0;
    for (const char* name : {"Kestrune", "Solvane"}) {
        if (access((places.bin + "/" + name).c_str(), X_OK) == 0 && add_installed(places, name))
            seeded++;
    }
    printf("Made the add-ons folder %s%s\n", folder.c_str(),
           seeded == 2 ? " with Kestrune and Solvane" : "");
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
    std::string temporary = parent_of(link) + "/.addon-menus-link";
    unlink(temporary.c_str());
    if (symlink(kits.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), link.c_str()) != 0) {
        problem(link + ": cannot be made: " + error_text(errno));
        unlink(temporary.c_str());
    }
}

} // namespace addon_menus
