#include "ThunarActions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "Markup.h"
#include "MenuEntries.h"
#include "MenuFiles.h"

namespace addon_menus {

namespace {

const char kEmptyActions[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";

// The actions written here are taken out (each with the line break after it) and the wanted
// ones put in before </actions>, at the start of its line when it has a line of its own.
// Everything else stays byte for byte. Answers false, reported, when the file cannot be read as
// Thunar's actions; text is then untouched.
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

// The file that holds the actions: one that is a link (into a folder of dotfiles, say) stays a
// link, and the file it leads to is the one changed. Answers false, with errno set, for a link
// that leads nowhere.
bool actions_file(const Places& places, std::string* path)
{
    *path = thunar_actions_path(places);
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return true;
    std::unique_ptr<char, decltype(&free)> target(realpath(path->c_str(), nullptr), free);
    if (target == nullptr)
        return false;
    *path = target.get();
    return true;
}

} // namespace

std::string thunar_actions_path(const Places& places) { return places.config + "/Thunar/uca.xml"; }

// A user without an actions file sees the system's; the first entries made here start the
// user's file from it, so those actions stay in the menu, and taking the last entries out again
// removes a file this command made once it holds nothing else.
int sync_thunar(const Places& places, const std::vector<AddOn>& addons)
{
    std::string wanted;
    for (const AddOn& addon : addons)
        wanted += thunar_action(places, addon);
    std::string path;
    if (!actions_file(places, &path)) {
        if (!wanted.empty())
            problem(path + ": is a link that leads to no file (" + error_text(errno) +
                    "); it stays as it is and Thunar gets no entries");
        return 0;
    }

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
    if (wanted.empty() && was_made(path) && merged == base) {
        forget_made(path);
        return remove_file(path) ? 1 : 0;
    }
    if (exists && merged == text)
        return 0;
    bool changed = false;
    struct stat st;
    mode_t mode = exists && stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0644;
    if (write_file(path, merged, mode, &changed) && !exists)
        note_made(path);
    return changed ? 1 : 0;
}

bool has_thunar_entries(const Places& places)
{
    std::string text;
    int failure = 0;
    return read_file(thunar_actions_path(places), &text, &failure) &&
           text.find(std::string("<unique-id>") + kPrefix) != std::string::npos;
}

} // namespace addon_menus
