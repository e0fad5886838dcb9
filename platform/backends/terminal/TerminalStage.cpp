#include "TerminalStage.h"

#include "Input.h"
#include "Pictures.h"
#include "TerminalDisplay.h"

namespace kit::terminal {

using script::quote;

namespace {

// The keys of the table in docs/terminal.md that every terminal sends alike.
constexpr char kEnter[] = "\r";
constexpr char kTab[] = "\t";
constexpr char kSpace[] = " ";
constexpr char kInterrupt[] = "\x03"; // ^C: the close box; dismisses a list
constexpr char kAbandon[] = "\x07";   // ^G: leaves a list
constexpr char kNext[] = "\x0e";      // ^N
constexpr char kPrevious[] = "\x10";  // ^P
constexpr char kToStart[] = "\x01";   // ^A
constexpr char kToEnd[] = "\x0b";     // ^K: deletes to the end

std::string repeated(const std::string& key, int times)
{
    std::string keys;
    for (int i = 0; i < times; i++)
        keys += key;
    return keys;
}

// Whether a text can be typed key by key: a control character would be a key of its own.
bool typeable(const std::string& text)
{
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

} // namespace

TerminalStage::TerminalStage(TerminalDisplay& display, const PlayOptions& options)
    : ThreadStage(options, TranscriptStyle::Kit), fDisplay(display)
{
    // A failing script ends the process at once: the terminal must be as it was found first,
    // for the line that says why to be seen.
    set_before_failing(&Terminal::put_back_at_once);
}

void TerminalStage::prompted() { fDisplay.keys(kEnter); }

void TerminalStage::post() { fDisplay.wake_stage(); }

bool TerminalStage::quiet() { return fDisplay.caught_up(); }

void TerminalStage::observe()
{
    WindowState& state = fDisplay.windows();
    std::map<int32, WindowPicture> now;
    for (const WindowPicture& window : state.screen().windows())
        now.emplace(window.id, window);
    see_windows(std::move(now));

    // Alerts wait in line on a terminal: the oldest one is on screen, and only it is seen.
    const Screen::Alert* alert = state.alert();
    if (fAlert && (alert == nullptr || alert->id != *fAlert)) {
        seen().close_alert(fAlertSeen);
        fAlert.reset();
    }
    if (alert != nullptr && !fAlert) {
        fAlert = alert->id;
        fAlertSeen = see_alert(alert->request);
    }

    const Screen::Menu* menu = state.menu();
    if (menu != nullptr && menu->id != fMenu) {
        fMenu = menu->id;
        see_menu(menu->request);
    } else if (menu == nullptr && seen().menu() != nullptr) {
        seen().close_menu();
    }
}

Result TerminalStage::typing() const
{
    // After the terminal thread has stopped, the player looks at what it saw last, and nothing
    // of the terminal's may be touched.
    if (closed())
        return Result::wait("the program is ending");
    if (std::string why = fDisplay.keys_refused(); !why.empty())
        return Result::wait(why);
    return Result::done();
}

Result TerminalStage::to_front(const WindowPicture& window)
{
    if (Result ready = typing(); !ready.is_done())
        return ready;
    WindowState& state = fDisplay.windows();
    const std::string title = quote(window.title);
    if (state.find(window.id) == nullptr)
        return Result::wait("no window " + title + " is on screen");
    if (state.alert() != nullptr || state.menu() != nullptr ||
        state.screen().modal_over(window.id) != nullptr)
        return Result::wait("the window " + title + " takes no input while " +
                            state.screen().blocked(window.id));
    // F6 brings the window at the back to the front: as many times as there are others.
    std::string f6 = fDisplay.terminal().key("kf6");
    for (size_t i = 0; i < state.screen().windows().size(); i++) {
        ShownWindow* active = state.active();
        if (active == nullptr || active->id == window.id)
            break;
        if (f6.empty())
            return Result::fail("the terminal has no key F6 to bring " + title + " to the front");
        fDisplay.keys(f6);
    }
    ShownWindow* active = state.active();
    if (active == nullptr || active->id != window.id)
        return Result::fail("F6 did not bring the window " + title + " to the front");
    // A pop-up field's open list takes the keys.
    if (active->open_field != 0)
        fDisplay.keys(kAbandon);
    return Result::done();
}

Result TerminalStage::reach(const WindowPicture& window, const ViewPicture& view)
{
    if (Result front = to_front(window); !front.is_done())
        return front;
    ShownWindow* shown = fDisplay.windows().find(window.id);
    std::vector<const ViewPicture*> order = focusable_views(*shown->picture);
    int count = static_cast<int>(order.size());
    int to = -1;
    int at = -1;
    for (int i = 0; i < count; i++) {
        to = order[static_cast<size_t>(i)]->serial == view.serial ? i : to;
        at = order[static_cast<size_t>(i)]->serial == shown->focus ? i : at;
    }
    std::vector<const ViewPicture*> views = views_of(*shown->picture);
    std::string name = name_of(views, find_serial(*shown->picture, view.serial));
    if (to < 0)
        return Result::wait("the widget " + name + " takes no keys while it is disabled");
    // From nowhere, Tab goes to the first and Shift-Tab to the last.
    int forward = at < 0 ? to + 1 : (to - at + count) % count;
    int backward = at < 0 ? count - to : (at - to + count) % count;
    std::string backtab = fDisplay.terminal().key("kcbt");
    if (!backtab.empty() && backward < forward)
        fDisplay.keys(repeated(backtab, backward));
    else
        fDisplay.keys(repeated(kTab, forward));
    shown = fDisplay.windows().find(window.id);
    if (shown == nullptr || shown->focus != view.serial)
        return Result::fail("Tab did not bring the keys to " + name);
    return Result::done();
}

Result TerminalStage::select(const std::function<ListState*()>& list, int32 item)
{
    for (size_t keys = 0;; keys++) {
        ListState* now = list();
        if (now == nullptr)
            return Result::fail("the list went away");
        int selected = now->selected();
        if (selected == item)
            return Result::done();
        if (keys > now->items().size())
            return Result::fail("^N and ^P do not select the item #" + std::to_string(item + 1));
        fDisplay.keys(selected < item ? kNext : kPrevious);
    }
}

Result TerminalStage::answer_alert(const Screen::Alert& alert, int32 button)
{
    if (Result ready = typing(); !ready.is_done())
        return ready;
    WindowState& state = fDisplay.windows();
    const Screen::Alert* shown = state.alert();
    if (shown == nullptr || shown->id != fAlert || alert.id != fAlertSeen)
        return Result::wait("no alert is open");
    int count = static_cast<int>(shown->request.buttons.size());
    if (button < 0 || button >= count)
        return Result::fail("the alert has no button #" + std::to_string(button + 1));
    // The keys start on the last button; Tab goes to the next.
    fDisplay.keys(repeated(kTab, (button - state.alert_state()->focus + count) % count));
    if (state.alert_state()->focus != button)
        return Result::fail("Tab did not bring the keys to the alert's button #" +
                            std::to_string(button + 1));
    fDisplay.keys(kEnter);
    return Result::done();
}

Result TerminalStage::choose_item(const Screen::Menu& menu, int32 item)
{
    if (Result ready = typing(); !ready.is_done())
        return ready;
    WindowState& state = fDisplay.windows();
    if (state.menu() == nullptr || state.menu()->id != fMenu || seen().menu() == nullptr ||
        seen().menu()->id != menu.id)
        return Result::wait("no pop-up menu is open");
    if (item < 0) {
        fDisplay.keys(kAbandon);
        return Result::done();
    }
    Result selected = select(
        [&]() -> ListState* {
            MenuState* open = state.menu_state();
            return open != nullptr ? &open->list : nullptr;
        },
        item);
    if (!selected.is_done())
        return selected;
    fDisplay.keys(kEnter);
    return Result::done();
}

Result TerminalStage::press(const WindowPicture& window, const ViewPicture& button)
{
    if (Result reached = reach(window, button); !reached.is_done())
        return reached;
    fDisplay.keys(kEnter);
    return Result::done();
}

Result TerminalStage::type(const WindowPicture& window, const ViewPicture& field,
                           const std::string& text)
{
    if (Result reached = reach(window, field); !reached.is_done())
        return reached;
    // Whatever the field holds goes (^A ^K), then the text comes, typed; a text with a line
    // break or a tab in it can only be pasted, and a paste's marks go whole.
    const Terminal& terminal = fDisplay.terminal();
    if (!typeable(text) && !terminal.marks_pastes())
        return Result::fail("the text " + quote(text) +
                            " cannot be typed, and this terminal does not mark what is pasted");
    fDisplay.keys(std::string(kToStart) + kToEnd);
    if (typeable(text)) {
        fDisplay.keys(text);
    } else {
        fDisplay.keys(terminal.paste_start());
        fDisplay.keys(text);
        fDisplay.keys(terminal.paste_end());
    }
    ShownWindow* shown = fDisplay.windows().find(window.id);
    if (shown == nullptr || shown->fields.count(field.serial) == 0)
        return Result::fail("the text field went away while the text was typed");
    if (std::string took = shown->fields.at(field.serial).edit.text().str(); took != text)
        return Result::fail("the text field took " + quote(took) + " for the text " + quote(text));
    return Result::done();
}

Result TerminalStage::enter(const WindowPicture& window)
{
    if (Result front = to_front(window); !front.is_done())
        return front;
    // Enter on a button presses that button. To mean the default one, a user takes the keys
    // elsewhere first: to a field, else to the default button itself.
    ShownWindow* shown = fDisplay.windows().find(window.id);
    const ViewPicture* focus = shown->view(shown->focus);
    if (focus != nullptr && focus->kind == ViewKind::Button && !focus->is_default) {
        const ViewPicture* elsewhere = nullptr;
        for (const ViewPicture* view : focusable_views(*shown->picture)) {
            if (view->kind != ViewKind::Button && elsewhere == nullptr)
                elsewhere = view;
        }
        for (const ViewPicture* view : focusable_views(*shown->picture)) {
            if (view->is_default && elsewhere == nullptr)
                elsewhere = view;
        }
        if (elsewhere != nullptr) {
            if (Result reached = reach(window, *elsewhere); !reached.is_done())
                return reached;
        }
    }
    fDisplay.keys(kEnter);
    return Result::done();
}

Result TerminalStage::choose(const WindowPicture& window, const ViewPicture& field, int32 item)
{
    if (Result reached = reach(window, field); !reached.is_done())
        return reached;
    fDisplay.keys(kSpace);
    auto list = [&]() -> ListState* {
        ShownWindow* shown = fDisplay.windows().find(window.id);
        bool open = shown != nullptr && shown->open_field == field.serial && shown->list;
        return open ? &*shown->list : nullptr;
    };
    if (list() == nullptr)
        return Result::fail("Space did not open the list of the pop-up field " +
                            quote(field.label));
    if (Result selected = select(list, item); !selected.is_done())
        return selected;
    fDisplay.keys(kEnter);
    return Result::done();
}

Result TerminalStage::close(const WindowPicture& window)
{
    if (Result front = to_front(window); !front.is_done())
        return front;
    fDisplay.keys(kInterrupt);
    return Result::done();
}

Result TerminalStage::send(const WindowPicture& window, uint32 what)
{
    // As another program would: straight to the window, past whatever is on screen.
    if (input::send(window.id, what) != B_OK)
        return Result::wait("the window " + quote(window.title) + " is going away");
    return Result::done();
}

Result TerminalStage::move(const WindowPicture& window, BPoint)
{
    return Result::fail("a window on the terminal cannot be moved: the window " +
                        quote(window.title) + " stands where the program puts it");
}

Result TerminalStage::resize(const WindowPicture& window, float, float)
{
    return Result::fail("a window on the terminal cannot be resized: the window " +
                        quote(window.title) + " has the size the program gives it");
}

} // namespace kit::terminal
