// The terminal's side of the scripted user (UI_TERMINAL_SCRIPT, docs/ui-script.md): each action
// becomes the keys a user at the terminal would press (Tab to a button and Enter, Space on a
// pop-up field and ^N to its item, ^C for the close box, ...), typed where curses reads the keys
// from, so that they go through the terminal's own key handling as a user's would. The screen
// the player looks at is the terminal's own model. Each look and each action is a job on the
// terminal thread (ThreadStage), and the transcript is written from what the looks find.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ThreadStage.h"

namespace kit::terminal {

class ListState;
class TerminalDisplay;

class TerminalStage final : public ThreadStage {
public:
    TerminalStage(TerminalDisplay& display, const PlayOptions& options);

    // After a command, at "Press a key to continue": the user presses a key (no action of the
    // script is needed for it). On the terminal thread.
    void prompted();

    // The keys go to the window in front, or to the modal window that keeps it from input: the
    // terminal keeps modality itself.
    bool keeps_modality() const override { return true; }

    // Stage input, on the terminal thread (from within with_screen).
    Result answer_alert(const Screen::Alert& alert, int32 button) override;
    Result choose_item(const Screen::Menu& menu, int32 item) override;
    Result press(const WindowPicture& window, const ViewPicture& button) override;
    Result type(const WindowPicture& window, const ViewPicture& field,
                const std::string& text) override;
    Result enter(const WindowPicture& window) override;
    Result choose(const WindowPicture& window, const ViewPicture& field, int32 item) override;
    Result close(const WindowPicture& window) override;
    Result send(const WindowPicture& window, uint32 what) override;
    // A terminal has no way to move or resize a window: these fail.
    Result move(const WindowPicture& window, BPoint leftTop) override;
    Result resize(const WindowPicture& window, float width, float height) override;

private:
    void post() override;
    void observe() override;
    bool quiet() override;

    // Done when keys can be typed now; else why not.
    Result typing() const;
    // Brings the window to the front with F6, as far as the keys may reach it, and closes a
    // pop-up field's list that is open in it.
    Result to_front(const WindowPicture& window);
    // Tabs (or Shift-Tabs, when fewer) until the view has the keys.
    Result reach(const WindowPicture& window, const ViewPicture& view);
    // ^N or ^P until the list (found anew after each key) has the item selected.
    Result select(const std::function<ListState*()>& list, int32 item);

    TerminalDisplay& fDisplay;
    // The alert and the menu on the terminal that the screen seen shows, by the terminal's ids.
    std::optional<uint64> fAlert;
    uint64 fAlertSeen = 0; // its id on the screen seen
    std::optional<uint64> fMenu;
};

} // namespace kit::terminal
