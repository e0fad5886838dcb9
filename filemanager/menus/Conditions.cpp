/*
 * Checks, stores and reads back the conditions that limit where an image's menu entries show, one
 * extended attribute for each key. Setting a condition takes two calls: check_condition judges the
 * pair, then store_condition writes or clears it without judging it again. Reading passes each
 * stored value through the same check before it becomes a field of Conditions. An empty value
 * means "not set" all the way through.
 */
#include "Conditions.h"

#include <cerrno>
#include <cstring>

#include <sys/xattr.h>

#include "Markup.h"
#include "MenuFiles.h"

namespace addon_menus {

namespace {

// On Linux, attributes in the user. namespace can be set by whoever may write the file, without
// special privileges.
const char kAttributePrefix[] = "user.addon-menus.";

std::string attribute(const std::string& key) { return kAttributePrefix + key; }

// The attribute's value, or empty when the image has none.
std::string stored(const std::string& image, const std::string& key)
{
    // A failed read and a missing attribute look alike here; callers cannot tell them apart.
    std::string value;
    return read_attribute(image, attribute(key), &value) ? value : "";
}

// The items of a ;-separated list, empty ones left out.
std::vector<std::string> items(const std::string& value)
{
    std::vector<std::string> out;
    for (const std::string& item : split(value, ';')) {
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

bool is_type(const std::string& type)
{
    size_t slash = type.find('/');
    if (slash == 0 || slash == std::string::npos || slash + 1 == type.size() ||
        type.find('/', slash + 1) != std::string::npos)
        return false;
    for (size_t i = 0; i < type.size(); i++) {
        unsigned char c = static_cast<unsigned char>(type[i]);
        if (i == slash)
            continue;
        if (c == '*' ? !(i == slash + 1 && i + 1 == type.size())
                     : !(isalnum(c) || strchr("!#$&^_.+-", c) != nullptr))
            return false;
    }
    return type.compare(0, 2, "*/") != 0;
}

} // namespace

const std::vector<std::string>& condition_keys()
{
    // A key added here also needs a branch in read_conditions, or its value is checked and then
    // dropped without a word.
    static const std::vector<std::string> keys = {"patterns", "types",   "selection",
                                                  "count",    "submenu", "icon"};
    return keys;
}

std::string check_condition(const std::string& key, const std::string& value)
{
    bool known = false;
    for (const std::string& k : condition_keys())
        known = known || k == key;
    // This comes before the test for an empty value, so clearing an unknown key is refused too.
    if (!known)
        return "unknown key " + key + " (patterns, types, selection, count, submenu or icon)";
    if (value.empty())
        return "";
    // Every value goes into files of several formats (Thunar's XML among them), and a byte
    // that one of them cannot hold would make the user's whole file unreadable there.
    if (value.find_first_of("\n\r\t") != std::string::npos || !markup::holds_text(value))
        return key + ": a value is one line of UTF-8 text, without tabs or control characters";
    // The value is not empty here, but one such as ";;" still holds no items.
    if (key == "patterns" && items(value).empty())
        return "patterns: give shell patterns separated by ;, like *.jpg;*.png";
    if (key == "types") {
        if (items(value).empty())
            return "types: give MIME types separated by ;, like image/*;text/plain";
        for (const std::string& type : items(value)) {
            if (!is_type(type))
                return "types: " + type + " is no MIME type (like image/png or image/*)";
        }
    }
    if (key == "selection" && value != "files" && value != "folders" && value != "any")
        return "selection: files, folders or any";
    if (key == "count" && value != "single" && value != "multiple" && value != "any")
        return "count: single, multiple or any";
    if (key == "submenu" && value.find('/') != std::string::npos)
        return "submenu: the label of one submenu, without /";
    // A plain name passes and so does /usr/a.png, while icons/a.png is refused as a relative path.
    if (key == "icon" && value.find('/') != std::string::npos && value[0] != '/')
        return "icon: an icon name or an absolute path";
    return "";
}

std::string store_condition(const std::string& image, const std::string& key,
                            const std::string& value)
{
    std::string name = attribute(key);
    if (value.empty()) {
        // ENODATA means the key was not set, so clearing it twice succeeds.
        if (removexattr(image.c_str(), name.c_str()) != 0 && errno != ENODATA)
            return error_text(errno);
        return "";
    }
    // The flags of 0 let the call create the attribute or replace the one there.
    if (setxattr(image.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        return error_text(errno);
    return "";
}

Conditions read_conditions(const std::string& image)
{
    Conditions conditions;
    for (const std::string& key : condition_keys()) {
        std::string value = stored(image, key);
        if (value.empty())
            continue;
        // Other programs can write these attributes too, so a stored value is checked again. A bad
        // one costs only its own key, whose default restricts nothing.
        if (std::string wrong = check_condition(key, value); !wrong.empty()) {
            problem(image + ": its condition is left out: " + wrong);
            continue;
        }
        // The check has passed, so the last case of selection and of count can only be "any".
        if (key == "patterns")
            conditions.patterns = items(value);
        else if (key == "types")
            conditions.types = items(value);
        else if (key == "selection")
            conditions.selection = value == "files"     ? Conditions::Kind::Files
                                   : value == "folders" ? Conditions::Kind::Folders
                                                        : Conditions::Kind::Any;
        else if (key == "count")
            conditions.count = value == "single"     ? Conditions::Count::Single
                               : value == "multiple" ? Conditions::Count::Multiple
                                                     : Conditions::Count::Any;
        else if (key == "submenu")
            conditions.submenu = value;
        else if (key == "icon")
            conditions.icon = value;
    }
    return conditions;
}

// Shows the values as stored, including those that read_conditions would leave out.
std::string show_conditions(const std::string& image)
{
    std::string out;
    for (const std::string& key : condition_keys()) {
        std::string value = stored(image, key);
        if (!value.empty())
            out += key + "=" + value + "\n";
    }
    return out;
}

} // namespace addon_menus
