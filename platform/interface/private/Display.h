// The one interface between the kits and whatever shows them to the user. The interface kit
// owns it and the display layer above fills it in: the kits hand the display pictures of
// their state (copied on the thread that owns the window) and block in it for alerts and
// pop-up menus; the display hands user input back through Input.h, which posts it to the
// window concerned. A display never calls into a window or
// takes a window's lock, so a window thread blocked in an alert or in the shell never stalls it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <InterfaceDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

#include "SharedText.h"

namespace kit {

class MainLoopHost; // AppDisplay.h

struct MenuEntry {
    std::string label;
    bool separator = false;
    bool marked = false;
    bool enabled = true;
};

// A size constraint as the layout kit gives it: -1 where nothing was asked for.
struct SizeLimits {
    float min_width = -1, min_height = -1, max_width = -1, max_height = -1;
    float weight = 1;
    bool set = false;
};

enum class ViewKind { Plain, Group, Border, Button, TextField, StringView, MenuField };

struct ViewPicture {
    uint64 serial = 0;
    ViewKind kind = ViewKind::Plain;
    orientation direction = B_VERTICAL; // of a group
    std::string name;                   // the view's name (BHandler::Name)
    std::string label;                  // button, field, border, menu field
    SharedText text;                    // text field, string view; marked label of a menu field
    alignment align = B_ALIGN_LEFT;
    std::vector<MenuEntry> items; // menu field
    bool is_default = false;
    bool focused = false;
    bool enabled = true;
    BRect frame;       // in the parent view's coordinates (the window's for a top view)
    SizeLimits limits; // the constraint as given
    SizeLimits layout; // the limits the last layout pass worked with (laid-out views only)
    std::vector<ViewPicture> children;
};

struct WindowPicture {
    int32 id = -1;
    // Stamped by the window each time its state changes: a newer picture has a larger one.
    uint64 version = 0;
    // The stamp of the newest user input (Input.h) the window had handled.
    uint64 input = 0;
    std::string title;
    BRect frame; // content area, screen coordinates
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    uint32 flags = 0;
    // The window on whose thread this one was made (a dialog's editor), or -1: a display shows
    // it as belonging to that window.
    int32 owner = -1;
    // The smallest and largest size of the content area (BWindow::SetSizeLimits); unset: any.
    SizeLimits limits;
    std::vector<ViewPicture> views;
};

struct AlertRequest {
    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    int32 type = 1;    // the alert_type of Alert.h: 0 none, 1 info, 2 idea, 3 warning, 4 stop
    int32 window = -1; // the window whose thread waits for the answer, or -1
    int32 escape = -1; // the button that the Escape key presses, or -1 for none
};

struct MenuRequest {
    std::string name;
    BPoint where;
    std::vector<MenuEntry> items;
};

// Text measures the layout kit sizes widgets by.
struct Metrics {
    float char_width = 7;   // per character (UTF-8 code point)
    float line_height = 16; // of one line of text
    float button_padding = 24;
    float button_height = 24;
    float field_height = 22;
    float field_min_text = 120; // narrowest text field
    float spacing = 5;          // between the members of a group and around them
    float label_gap = 6;        // between a label and its field
    float border = 6;           // of a border view, on every side
    float screen_width = 0;     // of the screen windows open on; 0 when it bounds nothing
    virtual float text_width(const std::string& text) const;
    // The width a window needs to show that title whole in its title bar, buttons and margins
    // included; 0 where a window's width need not hold its title.
    virtual float title_width(const std::string& /*title*/) const { return 0; }
    virtual ~Metrics() = default;
};

class Display {
public:
    virtual ~Display() = default;
    virtual const char* name() const = 0;

    virtual void window_shown(const WindowPicture& window) = 0;
    virtual void window_changed(const WindowPicture& window) = 0;
    virtual void window_closed(int32 window) = 0;

    // Block the calling thread until the user answers: the index of the button pressed, the
    // index of the item chosen, or -1 when the menu was dismissed.
    virtual int32 run_alert(const AlertRequest& alert) = 0;
    virtual int32 run_menu(const MenuRequest& menu) = 0;
    virtual void beep() = 0;
    virtual const Metrics& metrics() const;
    // False once the display knows that it can show nothing: its back end could not be had,
    // and nothing stands in for it.
    virtual bool can_show() const { return true; }
    // Something is about to be put together for the screen (a pop-up menu was made): a
    // display that takes long to start may begin now, beside the caller's own work, without
    // making the caller wait.
    virtual void prepare() {}

    // A display that must own the application thread's event loop (a desktop toolkit) answers
    // true; BApplication::Run then hands its loop over through run_main_loop (AppDisplay.h),
    // which returns when pump answers false (the application has quit).
    virtual bool wants_main_loop() const { return false; }
    virtual void run_main_loop(MainLoopHost& host);
};

// The display of this process, chosen on first use (display/Display.cpp): the first back end
// of the table (Backends.h) that the environment asks for; the scripted one when UI_SCRIPT names a
// file, the terminal one when UI_TERMINAL or UI_TERMINAL_SCRIPT asks for it, the desktop one when
// DISPLAY, WAYLAND_DISPLAY or UI_DESKTOP_SCRIPT is set, the terminal one when there is a
// controlling terminal, otherwise one that answers on standard error.
Display& display();
// For tests in one process: puts a display in place (no window may be on screen).
void install_display(std::unique_ptr<Display> display);

} // namespace kit
