#include "Backends.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Fallback.h"

namespace kit {

namespace {

bool set(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr && *value != '\0';
}

bool scripted_wanted() { return set("UI_SCRIPT"); }

// A desktop session, or a scripted user of the real widgets (who may work off screen).
bool desktop_wanted()
{
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("UI_DESKTOP_SCRIPT");
}

// Asked for by the user, even on a desktop; or a scripted user at the terminal's keyboard.
bool terminal_asked()
{
    const char* value = getenv("UI_TERMINAL");
    return (value != nullptr && *value != '\0' && strcmp(value, "0") != 0) ||
           set("UI_TERMINAL_SCRIPT");
}

// No desktop, but a user at a terminal (a terminal file manager, a login over ssh): the
// process has a controlling terminal that it can open.
bool terminal_there()
{
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool always() { return true; }

// A desktop that cannot be reached (no X server behind DISPLAY, no compositor behind
// WAYLAND_DISPLAY) leaves the user at the terminal they are at, when there is one.
std::unique_ptr<Display> desktop_else_terminal()
{
    return make_desktop_display(terminal_there() ? make_terminal_display() : nullptr);
}

const Backend kBackends[] = {
    {"scripted", scripted_wanted, make_scripted_display, true},
    {"terminal", terminal_asked, make_terminal_display},
    {"desktop", desktop_wanted, desktop_else_terminal},
    {"terminal", terminal_there, make_terminal_display},
    {"none", always, fallback::make_display},
};

} // namespace

std::span<const Backend> backends() { return kBackends; }

} // namespace kit
