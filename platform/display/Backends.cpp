#include "Backends.h"

#include <cstdlib>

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

bool always() { return true; }

// A terminal back end belongs after the desktop and before the last resort.
const Backend kBackends[] = {
    {"scripted", scripted_wanted, make_scripted_display},
    {"desktop", desktop_wanted, make_desktop_display},
    {"none", always, fallback::make_display},
};

} // namespace

std::span<const Backend> backends() { return kBackends; }

} // namespace kit
