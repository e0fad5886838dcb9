/*
 * Keeps what the user is doing at the terminal (typed text, focus, open lists) beside the pictures
 * held in fScreen. A new picture comes in through shown or changed and is merged by take, where
 * stamps decide whether the picture or the local state wins. Alerts and menus each wait in line,
 * one in use at a time, and closing one hands its waiter back to the caller; nothing here wakes or
 * frees it.
 */
#include "WindowState.h"

#include <algorithm>

#include "Pictures.h"

namespace kit::terminal {

namespace {

uint64 focus_in(const WindowPicture& picture)
{
    for (const ViewPicture* view : views_of(picture)) {
        if (view->focused)
            return view->serial;
    }
    return 0;
}

// A disabled or vanished view fails this test, since only the views the picture lists as focusable
// count.
bool takes_focus(const WindowPicture& picture, uint64 serial)
{
    for (const ViewPicture* view : focusable_views(picture)) {
        if (view->serial == serial)
            return true;
    }
    return false;
}

} // namespace

const ViewPicture* ShownWindow::view(uint64 serial) const
{
    return serial == 0 || picture == nullptr ? nullptr : find_serial(*picture, serial);
}

uint64 WindowState::shown(const WindowPicture& picture)
{
    // Looked up before fWindows[] below adds the entry; afterwards every window would seem known,
    // and a first picture would not count as initial.
    bool known = fWindows.count(picture.id) > 0;
    fScreen.show(picture);
    ShownWindow& window = fWindows[picture.id];
    window.id = picture.id;
    return take(window, !known);
}

uint64 WindowState::changed(const WindowPicture& picture)
{
    auto found = fWindows.find(picture.id);
    // A picture for a window already closed is dropped here, without making a new entry for it.
    if (found == fWindows.end() || !fScreen.change(picture))
        return 0;
    return take(found->second, false);
}

// Returns the serial of a view that had to be given the focus here, or 0 when the focus stands or
// no view can take it.
uint64 WindowState::take(ShownWindow& window, bool initial)
{
    window.picture = fScreen.window(window.id);
    const WindowPicture& picture = *window.picture;

    // Text fields and the focus: a picture that has seen the last keys sent shows what the kits
    // made of them, or what they did themselves; an older one shows nothing of it.
    auto seen = [&](uint64 stamp) { return initial || picture.input >= stamp; };
    // Built anew from the picture, so the state of fields no longer in it is dropped.
    std::map<uint64, TextFieldState> fields;
    for (const ViewPicture* view : views_of(picture)) {
        if (view->kind != ViewKind::TextField)
            continue;
        auto known = window.fields.find(view->serial);
        TextFieldState field;
        if (known == window.fields.end()) {
            field.edit.set(view->text);
        } else {
            field = std::move(known->second);
            // With typed at 7, a picture whose input is 6 leaves the local text alone; one with 7
            // replaces it if the texts differ.
            if (seen(field.typed) && field.edit.text() != view->text)
                field.edit.set(view->text);
        }
        fields[view->serial] = std::move(field);
    }
    window.fields = std::move(fields);
    if (seen(window.fFocusSent))
        window.focus = focus_in(picture);

    // A pop-up list stays open only on the field it belongs to, with the items it showed.
    if (window.open_field != 0) {
        const ViewPicture* field = window.view(window.open_field);
        if (field == nullptr || !takes_focus(picture, field->serial) || !window.list ||
            field->items.size() != window.list->items().size()) {
            window.open_field = 0;
            window.list.reset();
        }
    }

    // The keys need somewhere to go: the first view that takes them, when the kits chose none.
    if (!takes_focus(picture, window.focus)) {
        std::vector<const ViewPicture*> focusable = focusable_views(picture);
        window.focus = focusable.empty() ? 0 : focusable.front()->serial;
        return window.focus;
    }
    return 0;
}

void WindowState::closed(int32 window)
{
    fScreen.hide(window);
    fWindows.erase(window);
}

ShownWindow* WindowState::find(int32 window)
{
    auto found = fWindows.find(window);
    if (found == fWindows.end())
        return nullptr;
    // Fetched again on each lookup, so that callers don't use a pointer kept from an earlier state
    // of fScreen.
    found->second.picture = fScreen.window(window);
    return found->second.picture != nullptr ? &found->second : nullptr;
}

std::vector<ShownWindow*> WindowState::stack()
{
    std::vector<ShownWindow*> out;
    // Two passes put the modal windows after all others, each group keeping its stacking order.
    for (bool modal : {false, true}) {
        for (int32 id : fScreen.stacking()) {
            ShownWindow* window = find(id);
            if (window != nullptr && is_modal(*window->picture) == modal)
                out.push_back(window);
        }
    }
    return out;
}

ShownWindow* WindowState::active()
{
    int32 front = fScreen.active();
    if (front < 0)
        return nullptr;
    const WindowPicture* modal = fScreen.modal_over(front);
    return find(modal != nullptr ? modal->id : front);
}

void WindowState::cycle()
{
    const std::vector<int32>& stacking = fScreen.stacking();
    if (stacking.size() < 2)
        return;
    // One window held back by a modal one is enough to stop the cycling.
    for (int32 id : stacking) {
        if (fScreen.modal_over(id) != nullptr)
            return;
    }
    fScreen.raise(stacking.front());
}

void WindowState::typed(ShownWindow& window, uint64 field, uint64 stamp)
{
    auto found = window.fields.find(field);
    if (found != window.fields.end())
        found->second.typed = stamp;
}

// The stamp keeps pictures older than this change from moving the focus back in take.
void WindowState::focused(ShownWindow& window, uint64 view, uint64 stamp)
{
    window.focus = view;
    window.fFocusSent = stamp;
}

void WindowState::open_alert(const AlertRequest& request, Waiter* waiter)
{
    uint64 id = fScreen.open_alert(request);
    // The last button is the default one: the keys start there.
    AlertState& state = fAlerts[id];
    // Three buttons give 2; an alert without buttons gives -1.
    state.focus = static_cast<int>(request.buttons.size()) - 1;
    state.waiter = waiter;
}

const Screen::Alert* WindowState::alert() const
{
    return fScreen.alerts().empty() ? nullptr : &fScreen.alerts().front();
}

AlertState* WindowState::alert_state()
{
    const Screen::Alert* shown = alert();
    return shown != nullptr ? &fAlerts[shown->id] : nullptr;
}

Waiter* WindowState::close_alert()
{
    const Screen::Alert* shown = alert();
    if (shown == nullptr)
        return nullptr;
    // The id and the waiter are copied out first, as the entries they come from go away below.
    uint64 id = shown->id;
    Waiter* waiter = fAlerts[id].waiter;
    fAlerts.erase(id);
    fScreen.close_alert(id);
    return waiter;
}

void WindowState::open_menu(const MenuRequest& request, Waiter* waiter)
{
    fMenusWaiting.emplace_back(request, waiter);
    if (!fScreen.menu())
        show_next_menu();
}

void WindowState::show_next_menu()
{
    if (fMenusWaiting.empty())
        return;
    // Moved into locals before pop_front destroys the queued entry.
    auto [request, waiter] = std::move(fMenusWaiting.front());
    fMenusWaiting.pop_front();
    fScreen.open_menu(request);
    fMenu = MenuState{ListState(request.items), waiter};
}

MenuState* WindowState::menu_state() { return fMenu ? &*fMenu : nullptr; }

Waiter* WindowState::close_menu()
{
    if (!fMenu)
        return nullptr;
    Waiter* waiter = fMenu->waiter;
    fMenu.reset();
    fScreen.close_menu();
    // The next menu in line opens at once, so menu_state can be non-null right after a close.
    show_next_menu();
    return waiter;
}

std::vector<Waiter*> WindowState::close_all()
{
    std::vector<Waiter*> waiters;
    while (alert() != nullptr)
        waiters.push_back(close_alert());
    for (auto& waiting : fMenusWaiting)
        waiters.push_back(waiting.second);
    // Must come before close_menu, which would otherwise open a queued menu whose waiter is
    // already in the result.
    fMenusWaiting.clear();
    if (fMenu)
        waiters.push_back(close_menu());
    return waiters;
}

} // namespace kit::terminal
