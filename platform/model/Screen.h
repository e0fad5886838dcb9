// What the user sees: the windows on screen, each as the kit's latest picture of it, in the
// order they came and in their stacking order, which of them is active, and the alerts and the
// pop-up menu that are open over them. A back end keeps one and tells it what comes and goes;
// the scripted user finds its targets in it, and a back end that draws by itself (a terminal)
// draws from it. Each change bumps the version, so a waiter can tell that something changed.
//
// Not locked: its owner keeps it under its own lock or on its own thread.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Display.h"

namespace kit {

// Whether a window keeps the other windows of the application from input while it is open.
bool is_modal(const WindowPicture& window);

class Screen {
public:
    struct Alert {
        uint64 id = 0; // given by open_alert, never repeated
        AlertRequest request;
    };
    struct Menu {
        uint64 id = 0;
        MenuRequest request;
    };

    // A window comes on screen, in front of the others, and becomes the active one. A window
    // already on screen gets the new picture instead.
    void show(const WindowPicture& picture);
    // A new picture of a window on screen; answers the one it replaces, or nothing when the
    // window is not on screen.
    std::optional<WindowPicture> change(const WindowPicture& picture);
    // The window leaves the screen; answers its last picture, or nothing when it was not there.
    // The window behind it becomes the active one.
    std::optional<WindowPicture> hide(int32 window);
    // Brings a window to the front and makes it the active one.
    void raise(int32 window);

    // In the order they came on screen.
    const std::vector<WindowPicture>& windows() const { return fWindows; }
    // Ids from the back to the front.
    const std::vector<int32>& stacking() const { return fStacking; }
    // The window the keyboard goes to (the front one), or -1.
    int32 active() const { return fStacking.empty() ? -1 : fStacking.back(); }
    const WindowPicture* window(int32 id) const;
    // The first window on screen with that title.
    const WindowPicture* window(const std::string& title) const;

    // Alerts and the pop-up menu. An alert waits in line: the oldest is answered first.
    uint64 open_alert(const AlertRequest& request);
    bool close_alert(uint64 id);
    const std::deque<Alert>& alerts() const { return fAlerts; }
    uint64 open_menu(const MenuRequest& request);
    void close_menu();
    const Menu* menu() const { return fMenu ? &*fMenu : nullptr; }

    // The modal window that keeps this one from input: a modal window keeps every window that
    // is not modal from input, and the modal windows behind it. Null when there is none.
    const WindowPicture* modal_over(int32 window) const;
    // Why the window takes no input now, as "the window X takes no input while " ends: "an
    // alert is open", "a pop-up menu is open", "the window \"TITLE\" is open"; empty when it
    // does. Modal windows are left out when the caller's input goes through a window system
    // that keeps it from blocked windows by itself.
    std::string blocked(int32 window, bool modality = true) const;
    // What waits for the user to do something, oldest first: an alert, the menu, a window
    // ("an alert is open: \"TEXT\"", ...); empty when nothing does.
    std::string waiting_for_user() const;

    uint64 version() const { return fVersion; }

private:
    WindowPicture* find(int32 id);

    std::vector<WindowPicture> fWindows;
    std::vector<int32> fStacking;
    std::deque<Alert> fAlerts;
    std::optional<Menu> fMenu;
    uint64 fNextId = 1;
    uint64 fVersion = 0;
};

} // namespace kit
