// Choosing the display, and the display of last resort that answers on standard error.
#include "Display.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

#include "DesktopDisplay.h"
#include "Input.h"
#include "ScriptedDisplay.h"

namespace kit {

float Metrics::text_width(const std::string& text) const
{
    size_t codePoints = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            codePoints++;
    }
    return static_cast<float>(codePoints) * char_width;
}

const Metrics& Display::metrics() const
{
    static const Metrics fixed;
    return fixed;
}

void Display::run_main_loop(MainLoopHost& host)
{
    while (host.pump_blocking()) {
    }
}

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Used when nothing can show a window: alerts are written to standard error and answered with
// their first button at once, and what needs a screen fails with a message, so that a program
// started without a display never hangs.
class TerminalDisplay : public Display {
public:
    const char* name() const override { return "terminal"; }

    void window_shown(const WindowSnapshot& window) override
    {
        fprintf(stderr,
                "cannot show the window %s: no display (set DISPLAY or WAYLAND_DISPLAY, or "
                "UI_SCRIPT for a scripted user)\n",
                quoted(window.title).c_str());
        input::close(window.id);
    }
    void window_changed(const WindowSnapshot&) override {}
    void window_closed(int32) override {}

    int32 run_alert(const AlertRequest& alert) override
    {
        std::string buttons;
        for (const std::string& button : alert.buttons)
            buttons += " [" + button + "]";
        fprintf(stderr, "%s\n%s\n", alert.text.c_str(), buttons.c_str() + 1);
        return alert.buttons.empty() ? -1 : 0;
    }

    int32 run_menu(const MenuRequest& menu) override
    {
        fprintf(stderr, "cannot show the menu %s: no display\n", quoted(menu.name).c_str());
        return -1;
    }

    void beep() override
    {
        if (isatty(STDERR_FILENO))
            (void)!write(STDERR_FILENO, "\a", 1);
    }
};

struct Choice {
    std::mutex mutex;
    std::unique_ptr<Display> current;
    std::vector<std::unique_ptr<Display>> retired; // kept: threads may still hold a reference
};

Choice& choice()
{
    static Choice* instance = new Choice; // never destroyed: windows may outlive main
    return *instance;
}

std::unique_ptr<Display> choose_display()
{
    const char* script = getenv("UI_SCRIPT");
    if (script != nullptr && *script != '\0')
        return ScriptedDisplay::from_environment();
    // A desktop session, or a scripted user of the real widgets (who may work off screen).
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "UI_DESKTOP_SCRIPT"}) {
        const char* value = getenv(name);
        if (value != nullptr && *value != '\0')
            return make_desktop_display();
    }
    return std::make_unique<TerminalDisplay>();
}

} // namespace

Display& display()
{
    Choice& c = choice();
    std::lock_guard lock(c.mutex);
    if (c.current == nullptr)
        c.current = choose_display();
    return *c.current;
}

void install_display(std::unique_ptr<Display> replacement)
{
    Choice& c = choice();
    std::lock_guard lock(c.mutex);
    if (c.current != nullptr)
        c.retired.push_back(std::move(c.current));
    c.current = std::move(replacement);
}

} // namespace kit
