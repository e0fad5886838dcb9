// What a terminal shows, as the terminal back end keeps it: the screen model of the kits
// (windows with their latest pictures, stacking, modality, the alerts and the pop-up menu), and
// beside it what only a terminal needs: where the keys are in each window, the line being
// edited in each text field, an open pop-up list, the scrolled text and the chosen button of an
// alert. Keys are handled at once on this side and sent to the kits as input; a picture made
// before the window handled them (its input stamp is older) must not undo them, while a change
// the kits make themselves (a command loaded into the field) shows.
// Owned and used by the terminal thread alone.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Display.h"
#include "ThreadedDisplay.h"
#include "Editing.h"
#include "Screen.h"

namespace kit::terminal {

// A caller of the display blocked in an alert or a pop-up menu until the user answers.
using Waiter = kit::Waiter;

struct TextFieldState {
    LineEdit edit;
    uint64 typed = 0; // the stamp of the last text sent to the kits
};

// A window on screen with what the keyboard did to it.
struct ShownWindow {
    int32 id = -1;
    // The window's latest picture in the screen model; valid until the screen next changes.
    const WindowPicture* picture = nullptr;
    uint64 focus = 0; // the view the keys go to
    std::map<uint64, TextFieldState> fields;
    // A pop-up field whose list is open.
    uint64 open_field = 0;
    std::optional<ListState> list;

    const ViewPicture* view(uint64 serial) const;

private:
    friend class WindowState;
    uint64 fFocusSent = 0; // the stamp of the last focus change sent to the kits
};

// An alert on screen: the model holds its request; this side, the button the keys would
// press, how far its text is scrolled, and its text in lines as last wrapped.
struct AlertState {
    int focus = 0;
    int first_line = 0;
    Waiter* waiter = nullptr;
    // Wrapped again only for another width (a Preview of a long command is long).
    std::vector<std::string> lines;
    int wrapped_to = 0; // the width in cells; 0: not yet
    int widest = 0;     // the widest line, in cells
};

// The pop-up menu on screen, likewise.
struct MenuState {
    ListState list;
    Waiter* waiter = nullptr;
};

class WindowState {
public:
    const Screen& screen() const { return fScreen; }

    // Each answers the view that this side gave the focus, since the kits gave it to none (they
    // must be told, and focused() called with the stamp): 0 when the picture's own focus stands.
    uint64 shown(const WindowPicture& picture);
    uint64 changed(const WindowPicture& picture);
    void closed(int32 window);
    bool empty() const { return fScreen.windows().empty(); }

    ShownWindow* find(int32 window);
    // Bottom to top: the screen's stacking, with the modal windows in front of those they keep
    // from input.
    std::vector<ShownWindow*> stack();
    // The window the keys go to: the front one, or the modal window that keeps it from input.
    ShownWindow* active();
    // Brings the backmost window to the front (none while a modal one is up).
    void cycle();

    // What the keyboard did, with the stamp of the input that told the kits (input::sent).
    void typed(ShownWindow& window, uint64 field, uint64 stamp);
    void focused(ShownWindow& window, uint64 view, uint64 stamp);

    // Alerts wait in line, the oldest on screen; a second pop-up menu waits until the first
    // is gone. The one on screen (or null) and what goes with it.
    void open_alert(const AlertRequest& request, Waiter* waiter);
    const Screen::Alert* alert() const;
    AlertState* alert_state();
    Waiter* close_alert(); // the waiter of the alert that goes
    void open_menu(const MenuRequest& request, Waiter* waiter);
    const Screen::Menu* menu() const { return fScreen.menu(); }
    MenuState* menu_state();
    Waiter* close_menu();
    // Every alert and menu goes, on screen or waiting: their waiters.
    std::vector<Waiter*> close_all();

private:
    uint64 take(ShownWindow& window, bool initial);
    void show_next_menu();

    Screen fScreen;
    std::map<int32, ShownWindow> fWindows;
    std::map<uint64, AlertState> fAlerts; // by the model's alert id
    std::optional<MenuState> fMenu;
    std::deque<std::pair<MenuRequest, Waiter*>> fMenusWaiting;
};

} // namespace kit::terminal
