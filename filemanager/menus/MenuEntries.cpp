#include "MenuEntries.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "Markup.h"
#include "MenuFiles.h"
#include "Quoting.h"

namespace addon_menus {

namespace {

using Kind = Conditions::Kind;
using Count = Conditions::Count;

std::string description(const AddOn& addon)
{
    return "Run the add-on " + addon.name + " on the selection";
}

std::string background_description(const AddOn& addon)
{
    return "Run the add-on " + addon.name + " on this folder";
}

// A label in which an underscore marks the next letter as the keyboard mnemonic, as GTK's menu
// items read it: every underscore doubled to show as itself.
std::string gtk_label(const std::string& name) { return quoting::doubled(name, '_'); }
// The same for Qt's, whose mark is &.
std::string qt_label(const std::string& name) { return quoting::doubled(name, '&'); }

// The command of an entry, split the shell's way by the file manager: run-addon, the image, and
// the rest (the selection, or the folder).
std::string shell_command(const Places& places, const AddOn& addon, const std::string& rest)
{
    return quoting::shell(places.bin + "/run-addon") + " " + quoting::shell(addon.path) + " " +
           rest;
}

// The same as a desktop entry's Exec value (quoting, percent signs and key-file escapes).
std::string exec_value(const Places& places, const AddOn& addon, const std::string& rest)
{
    std::string line = quoting::percent(quoting::exec_argument(places.bin + "/run-addon")) + " " +
                       quoting::percent(quoting::exec_argument(addon.path)) + " " + rest;
    return quoting::key_value(line);
}

std::string list(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += item + ";";
    return out;
}

// The line "KEY=VALUE\n" of a key file, the value escaped.
std::string key(const std::string& name, const std::string& value)
{
    return name + "=" + quoting::key_value(value) + "\n";
}

// The ending that a pattern like "*.jpg" asks for; empty when the pattern is not of that form.
std::string ending_of(const std::string& pattern)
{
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0 ||
        pattern.find_first_of("*?[]\\", 2) != std::string::npos)
        return "";
    return pattern.substr(2);
}

// The MIME types of the entries for a file manager that takes them: the add-on's own, or what
// its kind of selection asks for.
std::vector<std::string> mime_types(const Conditions& conditions, const char* everything,
                                    const char* files)
{
    if (!conditions.types.empty())
        return conditions.types;
    if (conditions.selection == Kind::Files)
        return {files};
    if (conditions.selection == Kind::Folders)
        return {"inode/directory"};
    return {everything};
}

// Nemo's own quoting of the paths (%F, %P) writes a line break in a name wrong, so that nothing
// runs; quoted with single quotes every name arrives as it is (measured).
std::string nemo_file(const std::string& name, const std::string& comment, const std::string& exec,
                      const std::string& icon, const std::string& conditions)
{
    return std::string(kMarker) + "\n[Nemo Action]\n" +
           key("Name", quoting::percent(gtk_label(name))) +
           key("Comment", quoting::percent(comment)) + "Exec=" + quoting::key_value(exec) + "\n" +
           "Quote=single\n" + key("Icon-Name", icon) + conditions;
}

} // namespace

void cannot_express(const char* manager, const AddOn& addon, const std::string& what)
{
    static std::set<std::string> said;
    std::string line = std::string(manager) + ": the add-on " + addon.name + ": " + what;
    if (said.insert(line).second)
        printf("%s\n", printable(line).c_str());
}

void nemo_entries(const Places& places, const AddOn& addon, EntryFiles* files)
{
    const Conditions& c = addon.conditions;
    std::string conditions = "Selection=";
    conditions += c.count == Count::Single ? "s" : c.count == Count::Multiple ? "m" : "notnone";
    conditions += "\n";
    std::vector<std::string> endings;
    for (const std::string& pattern : c.patterns) {
        std::string ending = ending_of(pattern);
        if (ending.empty()) {
            cannot_express("Nemo", addon,
                           "Nemo matches names by their ending only (*.jpg); the entry shows "
                           "for every name");
            endings.clear();
            break;
        }
        endings.push_back(ending);
    }
    if (!endings.empty() && c.selection == Kind::Folders)
        cannot_express("Nemo", addon,
                       "Nemo matches endings of files only; the entry shows for "
                       "folders of every name");
    if (!c.types.empty())
        conditions += key("Mimetypes", list(c.types));
    if (!endings.empty() && c.selection != Kind::Folders)
        conditions += key("Extensions", list(endings));
    else if (c.types.empty() || c.selection != Kind::Any)
        conditions += c.selection == Kind::Files     ? "Extensions=nodirs;\n"
                      : c.selection == Kind::Folders ? "Extensions=dir;\n"
                                                     : "Extensions=any;\n";
    if (!c.submenu.empty())
        cannot_express("Nemo", addon,
                       "Nemo keeps its submenus in a layout of its own; the "
                       "entry stays in the menu itself");
    (*files)[kPrefix + addon.id + ".nemo_action"] = nemo_file(
        addon.name, description(addon),
        quoting::percent(shell_command(places, addon, "--")) + " %F", addon.icon, conditions);
    if (c.fits_background())
        (*files)[kPrefix + addon.id + "-folder.nemo_action"] =
            nemo_file(addon.name, background_description(addon),
                      quoting::percent(shell_command(places, addon, "--folder")) + " %P",
                      addon.icon, "Selection=none\nExtensions=any;\n");
}

void nautilus_entries(const Places& places, const AddOn& addon, EntryFiles* files)
{
    const Conditions& c = addon.conditions;
    if (!c.patterns.empty() || !c.types.empty() || c.selection != Kind::Any ||
        c.count != Count::Any)
        cannot_express("Nautilus", addon,
                       "Nautilus shows its scripts for every selection; the conditions are "
                       "left out there");
    // Nautilus reads the script's own path as a command line of the Desktop Entry format, in
    // which % starts a code: a script whose name holds one would not be started.
    if (addon.name.find('%') != std::string::npos || c.submenu.find('%') != std::string::npos) {
        cannot_express("Nautilus", addon,
                       "Nautilus cannot start a script whose name holds %; it gets no script");
        return;
    }
    // Its Scripts menu shows a file's name as a label in which an underscore marks a mnemonic.
    std::string name = gtk_label(c.submenu.empty() ? addon.name : c.submenu + "/" + addon.name);
    // The selection comes as URIs, one a line (a line break in a name is written %0A), never as
    // the arguments, which Nautilus has put through that same % expansion. On the background
    // nothing is selected and the shown folder is the current URI.
    (*files)[name] = "#!/bin/sh\n" + std::string(kMarker) +
                     "\nIFS='\n'\nset -f\nset --\n"
                     "for uri in $NAUTILUS_SCRIPT_SELECTED_URIS; do set -- \"$@\" \"$uri\"; done\n"
                     "if [ $# -eq 0 ]; then\n"
                     "    set -- --folder \"${NAUTILUS_SCRIPT_CURRENT_URI:-.}\"\n"
                     "else\n    set -- -- \"$@\"\nfi\nexec " +
                     shell_command(places, addon, "\"$@\"") + "\n";
}

namespace {

// What a Dolphin service menu says of where its actions show, for one add-on. Dolphin offers
// the entries that take folders on a folder's background too, and hands them the shown folder
// as their selection there, which its format cannot tell from a selected folder: an add-on's
// entries take folders only when it asks for them.
std::string dolphin_conditions(const AddOn& addon)
{
    const Conditions& c = addon.conditions;
    if (!c.patterns.empty())
        cannot_express("Dolphin", addon,
                       "Dolphin's service menus match MIME types, not names; the patterns are "
                       "left out there");
    std::vector<std::string> types = mime_types(c, "all/allfiles", "all/allfiles");
    for (const std::string& type : types) {
        if (type == "inode/directory" || type == "all/all")
            cannot_express("Dolphin", addon,
                           "Dolphin offers an entry for folders on a folder's background too and "
                           "hands it the shown folder as the selection there");
    }
    std::string conditions = key("MimeType", list(types));
    if (c.count == Count::Single)
        conditions += "X-KDE-MaxNumberOfUrls=1\n";
    else if (c.count == Count::Multiple)
        conditions += "X-KDE-MinNumberOfUrls=2\n";
    if (!c.submenu.empty())
        conditions += key("X-KDE-Submenu", c.submenu);
    return conditions + (c.submenu.empty() ? "X-KDE-Priority=TopLevel\n" : "");
}

} // namespace

void dolphin_menus(const Places& places, const std::vector<AddOn>& addons, EntryFiles* files)
{
    // The add-ons come in the order of their names; the keys of the actions keep it.
    std::map<std::string, std::string> actions; // by conditions
    std::map<std::string, std::vector<std::string>> keys;
    for (const AddOn& addon : addons) {
        std::string conditions = dolphin_conditions(addon);
        char id[16];
        snprintf(id, sizeof(id), "run%04zu", keys[conditions].size());
        keys[conditions].push_back(id);
        // Dolphin shows an action's label as it is written: a & there is no mnemonic mark.
        actions[conditions] += std::string("\n[Desktop Action ") + id + "]\n" +
                               key("Name", addon.name) + key("Icon", addon.icon) +
                               "Exec=" + exec_value(places, addon, "-- %F") + "\n";
    }
    for (const auto& [conditions, text] : actions)
        (*files)[kPrefix + std::string("services-") + name_hash(conditions) + ".desktop"] =
            std::string(kMarker) + "\n[Desktop Entry]\nType=Service\nName=Add-ons\n" + conditions +
            "Actions=" + list(keys[conditions]) + "\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n" +
            text;
}

namespace {

// Whose an action is: Caja and pcmanfm-qt read the same folder of actions, but not alike. An
// action shows where its ShowIfTrue command prints "true", and both start that command with
// their own process as its parent, pcmanfm-qt through a shell (measured); ShowIfRunning would
// look at every process of the machine, so that a Caja running anywhere showed Caja's action
// in pcmanfm-qt too.
enum class ReadBy { Caja, PcmanfmQt };

std::string read_by(ReadBy which)
{
    return std::string("ShowIfTrue=sh -c 'test \"$(cat /proc/$PPID/comm)\" ") +
           (which == ReadBy::Caja ? "=" : "!=") + " caja && printf true'\n";
}

// One file of an add-on's actions: its id (the file's name without .desktop), whether it is
// for the folder's background, and whose it is.
struct ActionFile {
    std::string id;
    bool background;
    ReadBy readBy;
};

// Caja and pcmanfm-qt get an action each for the selection: they read a label's mnemonic mark
// differently (_ and &), and pcmanfm-qt offers an action for the selection on a folder's
// background too (it reads no TargetContext), with the shown folder as its selection, so its
// action takes folders only where the add-on asks for them. The background's action is
// Caja's (pcmanfm-qt shows none that is not for the selection).
std::vector<ActionFile> action_files(const AddOn& addon)
{
    std::string id = kPrefix + addon.id;
    std::vector<ActionFile> out = {{id, false, ReadBy::Caja},
                                   {id + "-qt", false, ReadBy::PcmanfmQt}};
    if (addon.conditions.fits_background())
        out.push_back({id + "-folder", true, ReadBy::Caja});
    return out;
}

// One action of the shared format. Both Caja and pcmanfm-qt expand % codes in its labels.
std::string action_file(const Places& places, const AddOn& addon, const ActionFile& file)
{
    const Conditions& c = addon.conditions;
    bool qt = file.readBy == ReadBy::PcmanfmQt;
    std::string label = qt ? qt_label(addon.name) : gtk_label(addon.name);
    std::string profile;
    if (file.background) {
        profile = "Exec=" + exec_value(places, addon, "--folder %f") + "\nMimeTypes=all/all;\n";
    } else {
        std::vector<std::string> types = qt ? mime_types(c, "all/allfiles", "all/allfiles")
                                            : mime_types(c, "all/all", "all/allfiles");
        for (const std::string& type : types) {
            if (qt && (type == "inode/directory" || type == "all/all"))
                cannot_express("pcmanfm-qt", addon,
                               "pcmanfm-qt offers an entry for folders on a folder's background "
                               "too and hands it the shown folder as the selection there");
        }
        profile =
            "Exec=" + exec_value(places, addon, "-- %F") + "\n" + key("MimeTypes", list(types));
        if (!c.patterns.empty())
            profile += key("Basenames", list(c.patterns)) + "Matchcase=false\n";
        if (c.count == Count::Single)
            profile += "SelectionCount==1\n";
        else if (c.count == Count::Multiple)
            profile += "SelectionCount=>1\n";
    }
    profile += read_by(file.readBy);
    return std::string(kMarker) + "\n[Desktop Entry]\nType=Action\n" +
           key("Name", quoting::percent(label)) +
           key("Tooltip", quoting::percent(file.background ? background_description(addon)
                                                           : description(addon))) +
           key("Icon", addon.icon) +
           (file.background ? "TargetContext=false\nTargetLocation=true\n" : "") +
           "Profiles=run;\n\n[X-Action-Profile run]\n" + key("Name", quoting::percent(label)) +
           profile;
}

} // namespace

void actions_entries(const Places& places, const AddOn& addon, EntryFiles* files)
{
    for (const ActionFile& file : action_files(addon))
        (*files)[file.id + ".desktop"] = action_file(places, addon, file);
}

void actions_menus(const Places&, const std::vector<AddOn>& addons, EntryFiles* files)
{
    std::map<std::string, std::vector<std::string>> menus;
    for (const AddOn& addon : addons) {
        if (addon.conditions.submenu.empty())
            continue;
        std::vector<std::string>& items = menus[addon.conditions.submenu];
        for (const ActionFile& file : action_files(addon))
            items.push_back(file.id);
    }
    for (const auto& [label, items] : menus) {
        std::string id = std::string(kPrefix) + "menu-" + identifier(label);
        (*files)[id + ".desktop"] = std::string(kMarker) + "\n[Desktop Entry]\nType=Menu\n" +
                                    key("Name", quoting::percent(label)) +
                                    key("ItemsList", list(items));
    }
}

namespace {

// Thunar matches its patterns in the case they are written, with * and ? only: each pattern is
// given as written and in small and capital letters, which covers the usual names (a.jpg,
// A.JPG) but not mixed case (a.Jpg).
std::string thunar_patterns(const AddOn& addon)
{
    std::vector<std::string> patterns;
    auto add = [&](const std::string& pattern) {
        if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
            patterns.push_back(pattern);
    };
    for (const std::string& pattern : addon.conditions.patterns) {
        std::string lower = pattern, upper = pattern;
        for (char& c : lower)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        for (char& c : upper)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        add(pattern);
        add(lower);
        add(upper);
        if (lower != upper)
            cannot_express("Thunar", addon,
                           "Thunar matches patterns in the case they are written; they are given "
                           "in small and capital letters, and a name in mixed case (a.Jpg) does "
                           "not match");
        if (pattern.find('[') != std::string::npos)
            cannot_express("Thunar", addon,
                           "Thunar's patterns know * and ? only; [...] matches itself there");
    }
    std::string out;
    for (const std::string& pattern : patterns)
        out += (out.empty() ? "" : ";") + pattern;
    return out.empty() ? "*" : out;
}

// Thunar runs the command with the shell. On a folder's background it takes the shown folder
// for the selection and starts the command in that folder, while for a selection it starts it
// in the folder holding the selected entries: one entry that is the working folder itself is
// the background, and the add-on gets that folder with nothing selected.
std::string thunar_command(const Places& places, const AddOn& addon)
{
    std::string run = quoting::percent(quoting::shell(places.bin + "/run-addon") + " " +
                                       quoting::shell(addon.path));
    return "set -- %F; if [ $# -eq 1 ] && [ \"$1\" -ef . ]; then exec " + run +
           " --folder \"$1\"; fi; exec " + run + " -- \"$@\"";
}

} // namespace

std::string thunar_action(const Places& places, const AddOn& addon)
{
    const Conditions& c = addon.conditions;
    // Thunar knows kinds of files, not MIME types: a type offers its whole kind.
    std::set<std::string> kinds;
    if (c.selection != Kind::Folders) {
        if (c.types.empty()) {
            kinds = {"audio-files", "image-files", "other-files", "text-files", "video-files"};
        } else {
            for (const std::string& type : c.types) {
                std::string major = type.substr(0, type.find('/'));
                if (type == "inode/directory")
                    continue;
                if (major == "audio" || major == "image" || major == "text" || major == "video")
                    kinds.insert(major + "-files");
                else
                    kinds.insert("other-files");
                if (type.compare(type.size() - 2, 2, "/*") != 0)
                    cannot_express("Thunar", addon,
                                   "Thunar knows kinds of files, not MIME types; " + type +
                                       " offers the entry for every " + major + " file");
            }
        }
    }
    bool folders = c.selection == Kind::Folders ||
                   (c.selection == Kind::Any &&
                    (c.types.empty() || std::find(c.types.begin(), c.types.end(),
                                                  "inode/directory") != c.types.end()));
    // Thunar's range is "FROM-TO", both numbers (it offers no entry for "2-*").
    std::string range = c.count == Count::Single     ? "1-1"
                        : c.count == Count::Multiple ? "2-2147483647"
                                                     : "";
    std::string out = "<action>\n\t<icon>" + markup::escape(addon.icon) + "</icon>\n\t<name>" +
                      markup::escape(gtk_label(addon.name)) + "</name>\n\t<submenu>" +
                      markup::escape(c.submenu) + "</submenu>\n\t<unique-id>" + kPrefix +
                      markup::escape(addon.id) + "</unique-id>\n\t<command>" +
                      markup::escape(thunar_command(places, addon)) +
                      "</command>\n\t<description>" + markup::escape(description(addon)) +
                      "</description>\n\t<range>" + range + "</range>\n\t<patterns>" +
                      markup::escape(thunar_patterns(addon)) + "</patterns>\n";
    if (folders)
        out += "\t<directories/>\n";
    for (const std::string& kind : kinds)
        out += "\t<" + kind + "/>\n";
    return out + "</action>\n";
}

} // namespace addon_menus
