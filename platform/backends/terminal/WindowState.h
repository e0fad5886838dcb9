// The windows a terminal shows, as the terminal back end keeps them: each window's latest
// picture from the kits, its stacking order, and what the keyboard changed that the kits have
// not shown back yet (a line being typed, a focus just moved). Keys are handled at once on this
// side and sent to the kits as input; a picture made before the kits saw them must not undo
// them, and a change the kits make themselves (a command loaded into the field) must show.
// Owned and used by the terminal thread alone.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Display.h"
#include "Editing.h"

namespace kit::terminal {

// A view with its frame in the window's coordinates.
struct PlacedView {
    const ViewSnapshot* view = nullptr;
    BRect frame;
};
std::vector<PlacedView> placed_views(const WindowSnapshot& window);
bool takes_focus(const ViewSnapshot& view);
bool is_modal(const WindowSnapshot& window);

struct TextFieldState {
    LineEdit edit;
    std::string kit_text;          // in the kits' latest picture
    std::deque<std::string> typed; // sent to the kits, not yet seen back
};

struct ShownWindow {
    WindowSnapshot picture;
    uint64 focus = 0; // the view the keys go to
    std::map<uint64, TextFieldState> fields;
    // A pop-up field whose list is open.
    uint64 open_field = 0;
    std::optional<ListState> list;

    const ViewSnapshot* view(uint64 serial) const;
    // The serial that the kits should be told has the focus, or 0.
    uint64 focus_to_send() const;

private:
    friend class WindowState;
    uint64 fKitFocus = 0;
    std::deque<uint64> fFocusSent;
};

class WindowState {
public:
    // Answers the view that this side gave the focus (and that the kits must be told of): 0 when
    // the picture's own focus stands.
    uint64 shown(const WindowSnapshot& picture);
    uint64 changed(const WindowSnapshot& picture);
    void closed(int32 window);
    bool empty() const { return fOrder.empty(); }

    ShownWindow* find(int32 window);
    // Bottom to top: windows in the order they came up, application-modal ones above the rest.
    std::vector<ShownWindow*> stack();
    // The window the keys go to: the topmost modal window, else the topmost one.
    ShownWindow* active();
    // Brings the next window that may take the keys to the top (none while a modal one is up).
    void cycle();

    // What the keyboard did, recorded before it is sent to the kits.
    void typed(ShownWindow& window, uint64 field);
    void focused(ShownWindow& window, uint64 view);

private:
    uint64 take(ShownWindow& window, const WindowSnapshot& picture, bool initial);
    std::map<int32, std::unique_ptr<ShownWindow>> fWindows;
    std::vector<int32> fOrder;
};

} // namespace kit::terminal
