#include "KestruneCommands.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <File.h>
#include <FileReplacement.h>
#include <FindDirectory.h>
#include <Path.h>

#include "MenuFiles.h"

namespace addon_menus {

namespace {

// As Kestrune names them: its folder, and the two labels its menus give a meaning of their own
// ("New" in the editor, "Edit…" in the add-on's menu), which no command may take. A new text
// waits where Kestrune's own stores wait, which they clean up (kit::kStagingFolder).
const char kCommandFolder[] = "Ovelsted-Kestrune";
const char* const kReserved[] = {"New", "Edit\xE2\x80\xA6"};

// Room for " (NNN)" within a file name.
constexpr size_t kLongestName = 240;

// What went wrong, in words, for the statuses a store meets.
std::string status_text(status_t status)
{
    switch (status) {
    case B_PERMISSION_DENIED:
        return strerror(EACCES);
    case B_DEVICE_FULL:
        return strerror(ENOSPC);
    case B_READ_ONLY_DEVICE:
        return strerror(EROFS);
    case B_IS_A_DIRECTORY:
        return strerror(EISDIR);
    case B_NOT_A_DIRECTORY:
        return strerror(ENOTDIR);
    case B_NAME_TOO_LONG:
        return strerror(ENAMETOOLONG);
    case B_FILE_ERROR:
        return "not a regular file";
    default:
        break;
    }
    if (status > B_POSIX_ERROR_BASE && status < B_POSIX_ERROR_BASE + 0x1000)
        return strerror(status - B_POSIX_ERROR_BASE);
    return strerror(EIO);
}

} // namespace

bool KestruneCommands::open(std::string* error)
{
    BPath settings;
    status_t status = find_directory(B_COMMON_SETTINGS_DIRECTORY, &settings, true, nullptr);
    if (status != B_OK) {
        *error = "there is no settings directory";
        return false;
    }
    fPath = std::string(settings.Path()) + "/" + kCommandFolder;
    if (fFolder.SetTo(fPath.c_str()) == B_OK)
        return true;
    BDirectory parent(settings.Path());
    status = parent.CreateDirectory(fPath.c_str(), &fFolder);
    if (status == B_OK)
        return true;
    *error = fPath + (status == B_FILE_EXISTS ? ": is not a folder"
                                              : ": cannot be made: " + status_text(status));
    return false;
}

KestruneCommands::Added KestruneCommands::add(const std::string& name, const std::string& text,
                                              std::string* given, std::string* error)
{
    int raced = 0;
    for (int number = 1; number <= 1000; number++) {
        std::string candidate = number == 1 ? name : name + " (" + std::to_string(number) + ")";
        bool reserved = false;
        for (const char* label : kReserved)
            reserved = reserved || candidate == label;
        std::string path = fPath + "/" + candidate;
        if (reserved)
            continue;
        std::string there;
        int failure = 0;
        if (lexists(path)) {
            if (read_file(path, &there, &failure) && there == text) {
                *given = candidate;
                return Added::Same;
            }
            continue;
        }
        BFile file;
        status_t status = kit::FileReplacement::start(&file, &fFolder, candidate.c_str(), false,
                                                      kit::kStagingFolder);
        if (status == B_OK && file.Write(text.data(), text.size()) != ssize_t(text.size()))
            status = B_IO_ERROR;
        if (status == B_OK)
            status = kit::FileReplacement::commit_new(&file);
        if (status == B_FILE_EXISTS && raced++ < 100) {
            // Made meanwhile by someone else: looked at again, as any name that is there.
            number--;
            continue;
        }
        if (status != B_OK) {
            *error = path + ": cannot be stored: " + status_text(status);
            return Added::Failed;
        }
        *given = candidate;
        return Added::New;
    }
    *error = fPath + ": no free name for " + name;
    return Added::Failed;
}

std::string command_name(const std::string& label)
{
    std::string name;
    for (unsigned char c : label) {
        if (c < 0x20 || c == 0x7F)
            name.push_back(' ');
        else if (c == '/')
            name.push_back('-');
        else
            name.push_back(static_cast<char>(c));
    }
    size_t start = name.find_first_not_of(' ');
    if (start == std::string::npos)
        return "";
    name = name.substr(start, name.find_last_not_of(' ') + 1 - start);
    if (name.size() > kLongestName) {
        size_t cut = kLongestName;
        // Not inside a character of several bytes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            cut--;
        name.resize(cut);
    }
    return name == "." || name == ".." ? "" : name;
}

} // namespace addon_menus
