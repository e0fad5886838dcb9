#include "MenuEntries.h"

#include "Markup.h"
#include "Quoting.h"

namespace addon_menus {

namespace {

std::string description(const AddOn& addon)
{
    return "Run the add-on " + addon.name + " on the selection";
}

// A label in which an underscore marks the next letter as the keyboard mnemonic, as GTK's menu
// items read it: every underscore doubled to show as itself.
std::string gtk_label(const std::string& name) { return quoting::doubled(name, '_'); }

// The command of an entry, split the shell's way by the file manager, the selection last.
std::string shell_command(const Places& places, const AddOn& addon, const char* selection)
{
    return quoting::shell(places.bin + "/run-addon") + " " + quoting::shell(addon.path) + " -- " +
           selection;
}

// The same as a desktop entry's Exec value (quoting, percent signs and key-file escapes).
std::string exec_value(const Places& places, const AddOn& addon, const char* selection)
{
    std::string line = quoting::percent(quoting::exec_argument(places.bin + "/run-addon")) + " " +
                       quoting::percent(quoting::exec_argument(addon.path)) + " -- " + selection;
    return quoting::key_value(line);
}

} // namespace

std::string nemo_entry(const Places& places, const AddOn& addon)
{
    return std::string(kMarker) +
           "\n[Nemo Action]\nName=" + quoting::key_value(quoting::percent(gtk_label(addon.name))) +
           "\nComment=" + quoting::key_value(quoting::percent(description(addon))) + "\nExec=" +
           quoting::key_value(quoting::percent(shell_command(places, addon, "")) + "%F") +
           "\nIcon-Name=" + quoting::key_value(addon.icon) + "\nSelection=any\nExtensions=any;\n";
}

std::string nautilus_script(const Places& places, const AddOn& addon)
{
    return "#!/bin/sh\n" + std::string(kMarker) + "\nexec " +
           shell_command(places, addon, "\"$@\"") + "\n";
}

std::string dolphin_entry(const Places& places, const AddOn& addon)
{
    // In the action's label a single & marks the keyboard accelerator.
    std::string label = quoting::doubled(addon.name, '&');
    return std::string(kMarker) +
           "\n[Desktop Entry]\nType=Service\nName=" + quoting::key_value(addon.name) +
           "\nMimeType=all/all;\nActions=run;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\nX-KDE-Priority=TopLevel\n\n"
           "[Desktop Action run]\nName=" +
           quoting::key_value(label) + "\nIcon=" + quoting::key_value(addon.icon) +
           "\nExec=" + exec_value(places, addon, "%F") + "\n";
}

std::string actions_entry(const Places& places, const AddOn& addon)
{
    return std::string(kMarker) +
           "\n[Desktop Entry]\nType=Action\nName=" + quoting::key_value(addon.name) +
           "\nTooltip=" + quoting::key_value(description(addon)) +
           "\nIcon=" + quoting::key_value(addon.icon) +
           "\nProfiles=run;\n\n[X-Action-Profile run]\nName=" + quoting::key_value(addon.name) +
           "\nExec=" + exec_value(places, addon, "%F") + "\nMimeTypes=all/all;\n";
}

std::string thunar_action(const Places& places, const AddOn& addon)
{
    return "<action>\n\t<icon>" + markup::escape(addon.icon) + "</icon>\n\t<name>" +
           markup::escape(gtk_label(addon.name)) + "</name>\n\t<submenu></submenu>\n\t<unique-id>" +
           kPrefix + markup::escape(addon.id) + "</unique-id>\n\t<command>" +
           markup::escape(quoting::percent(shell_command(places, addon, "")) + "%F") +
           "</command>\n\t<description>" + markup::escape(description(addon)) +
           "</description>\n\t<range></range>\n\t<patterns>*</patterns>\n"
           "\t<directories/>\n\t<audio-files/>\n\t<image-files/>\n\t<other-files/>\n"
           "\t<text-files/>\n\t<video-files/>\n</action>\n";
}

} // namespace addon_menus
