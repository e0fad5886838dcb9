// A reader of key files, the format of desktop entries and of their kin (Nemo's actions,
// Dolphin's service menus, the shared actions format): [groups] of KEY=VALUE lines, with
// comments and the format's escapes in values.
#pragma once

#include <string>
#include <vector>

namespace keyfile {

struct Group {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries; // keys and values, escapes resolved

    // The value of key, or nullptr. Localized keys ("Name[de]") are keys of their own.
    const std::string* find(const std::string& key) const;
};

// Reads text into its groups, in their order; answers false with *error ("line N: ...") for a
// line that is neither a group, a key, a comment nor blank, or a key before the first group.
bool parse(const std::string& text, std::vector<Group>* groups, std::string* error);

// The group of that name, or nullptr.
const Group* find_group(const std::vector<Group>& groups, const std::string& name);

// A value with the format's escapes (\s \n \t \r \\) resolved; any other backslash stays, with
// the character after it, as readers keep it.
std::string unescape(const std::string& raw);

// The items of a list value ("a;b;"), a \; being a ; of an item; empty items left out.
std::vector<std::string> list(const std::string& value);

} // namespace keyfile
