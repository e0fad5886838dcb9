// Where an add-on's entries show: the conditions kept on its image as extended attributes
// (user.addon-menus.KEY), so that they travel with "cp -a" like a Solvane's command, and set and
// shown with "addon-menus --set" and "--show".
#pragma once

#include <string>
#include <vector>

namespace addon_menus {

struct Conditions {
    enum class Kind { Any, Files, Folders };
    enum class Count { Any, Single, Multiple };

    std::vector<std::string> patterns; // shell globs on the entries' names, any case; none: all
    std::vector<std::string> types;    // MIME types, "image/*" included; none: all
    Kind selection = Kind::Any;
    Count count = Count::Any;
    std::string submenu; // the label of the submenu the entry goes in; empty: the menu itself
    std::string icon;    // an icon name or an absolute path; empty: the image's own

    // Whether an empty selection (the folder's background) fits.
    bool fits_background() const
    {
        return patterns.empty() && types.empty() && selection == Kind::Any && count == Count::Any;
    }
};

// The keys, in the order --show prints them.
const std::vector<std::string>& condition_keys();

// The conditions stored on the image; what cannot be read as a condition is reported (with the
// image's path) and left at its default.
Conditions read_conditions(const std::string& image);

// Checks one KEY=VALUE of --set; answers an empty string or what is wrong with it.
std::string check_condition(const std::string& key, const std::string& value);

// Stores KEY=VALUE on the image (an empty VALUE clears the key); answers an empty string or what
// went wrong.
std::string store_condition(const std::string& image, const std::string& key,
                            const std::string& value);

// The stored KEY=VALUE lines, in the order of condition_keys(), for --show.
std::string show_conditions(const std::string& image);

} // namespace addon_menus
