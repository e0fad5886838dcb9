/*
 * Answers display requests without a screen, through text on standard error and an immediate
 * result, so no caller waits for a user. NoScreen passes alerts and beeps to the free functions,
 * which other displays can call too, and notes each refused window or menu. Alerts touch neither
 * flag.
 */
#include "Fallback.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Input.h"

namespace kit::fallback {

int32 alert(const AlertRequest& alert)
{
    std::string buttons;
    for (const std::string& button : alert.buttons)
        buttons += " [" + button + "]";
    // Each button adds a leading space, so " [OK] [Cancel]" is printed from its second character;
    // an empty string has none to skip.
    fprintf(stderr, "%s\n%s\n", alert.text.c_str(), buttons.empty() ? "" : buttons.c_str() + 1);
    return alert.buttons.empty() ? -1 : 0;
}

namespace {

// Both flags only go from false to true, so one note_shown() outweighs any number of refusals,
// earlier or later.
std::atomic<bool> gRefused{false};
std::atomic<bool> gShown{false};

} // namespace

void note_refused() { gRefused = true; }

void note_shown() { gShown = true; }

bool nothing_could_be_shown() { return gRefused && !gShown; }

void beep()
{
    // Redirected output gets no stray bell byte.
    if (isatty(STDERR_FILENO))
        (void)!write(STDERR_FILENO, "\a", 1);
}

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

class NoScreen final : public Display {
public:
    const char* name() const override { return "none"; }

    void window_shown(const WindowPicture& window) override
    {
        fprintf(stderr,
                "cannot show the window %s: no display (set DISPLAY or WAYLAND_DISPLAY, or "
                "UI_SCRIPT for a scripted user)\n",
                quoted(window.title).c_str());
        note_refused();
        // Nobody could ever close it: the window goes, so that the program does not hang.
        input::close(window.id);
    }
    void window_changed(const WindowPicture&) override {}
    void window_closed(int32) override {}

    int32 run_alert(const AlertRequest& request) override { return alert(request); }

    int32 run_menu(const MenuRequest& menu) override
    {
        fprintf(stderr, "cannot show the menu %s: no display\n", quoted(menu.name).c_str());
        note_refused();
        return -1;
    }

    // Qualified because the member hides the free function: a bare beep() would call itself
    // without end.
    void beep() override { fallback::beep(); }
};

} // namespace

std::unique_ptr<Display> make_display() { return std::make_unique<NoScreen>(); }

} // namespace kit::fallback
