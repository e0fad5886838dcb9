/*
 * Keeps the state of what is on screen: windows, their stacking order, open alerts and at most one
 * pop-up menu. Windows are stored in the order they were first shown, while fStacking holds their
 * ids from back to front; show and hide must keep the two in step. Each change to this state
 * raises fVersion, and calls that find nothing to change leave it alone. The queries at the end
 * use the same state to tell what blocks a window or awaits the user.
 */
#include "Screen.h"

#include <algorithm>

#include "Naming.h"

namespace kit {

using script::quote;

bool is_modal(const WindowPicture& window)
{
    return window.feel == B_MODAL_APP_WINDOW_FEEL || window.feel == B_MODAL_ALL_WINDOW_FEEL;
}

WindowPicture* Screen::find(int32 id)
{
    for (WindowPicture& window : fWindows) {
        if (window.id == id)
            return &window;
    }
    return nullptr;
}

const WindowPicture* Screen::window(int32 id) const { return const_cast<Screen*>(this)->find(id); }

const WindowPicture* Screen::window(const std::string& title) const
{
    for (const WindowPicture& window : fWindows) {
        if (window.title == title)
            return &window;
    }
    return nullptr;
}

void Screen::show(const WindowPicture& picture)
{
    fVersion++;
    // A window already known gets its new picture but keeps its place in the stacking order; only
    // a new one goes to the front.
    if (WindowPicture* known = find(picture.id)) {
        *known = picture;
        return;
    }
    fWindows.push_back(picture);
    fStacking.push_back(picture.id);
}

std::optional<WindowPicture> Screen::change(const WindowPicture& picture)
{
    WindowPicture* known = find(picture.id);
    if (known == nullptr)
        return std::nullopt;
    fVersion++;
    // The old picture is moved out before the new one is copied in, so picture must not refer to
    // the stored window itself.
    WindowPicture before = std::move(*known);
    *known = picture;
    return before;
}

std::optional<WindowPicture> Screen::hide(int32 window)
{
    auto it = std::find_if(fWindows.begin(), fWindows.end(),
                           [window](const WindowPicture& w) { return w.id == window; });
    if (it == fWindows.end())
        return std::nullopt;
    fVersion++;
    WindowPicture gone = std::move(*it);
    fWindows.erase(it);
    std::erase(fStacking, window);
    return gone;
}

void Screen::raise(int32 window)
{
    auto it = std::find(fStacking.begin(), fStacking.end(), window);
    // An unknown window, or one already at the front, changes nothing, so the version stays as it
    // is.
    if (it == fStacking.end() || it + 1 == fStacking.end())
        return;
    fVersion++;
    fStacking.erase(it);
    fStacking.push_back(window);
}

uint64 Screen::open_alert(const AlertRequest& request)
{
    fVersion++;
    fAlerts.push_back({fNextId++, request});
    return fAlerts.back().id;
}

bool Screen::close_alert(uint64 id)
{
    auto it = std::find_if(fAlerts.begin(), fAlerts.end(),
                           [id](const Alert& alert) { return alert.id == id; });
    if (it == fAlerts.end())
        return false;
    fVersion++;
    fAlerts.erase(it);
    return true;
}

uint64 Screen::open_menu(const MenuRequest& request)
{
    fVersion++;
    // Replaces a menu that is still open. Alerts and menus draw ids from one counter, so an id
    // never stands for both.
    fMenu = Menu{fNextId++, request};
    return fMenu->id;
}

void Screen::close_menu()
{
    if (!fMenu)
        return;
    fVersion++;
    fMenu.reset();
}

const WindowPicture* Screen::modal_over(int32 window) const
{
    const WindowPicture* target = this->window(window);
    bool targetModal = target != nullptr && is_modal(*target);
    bool otherBehind = true; // from the back to the front: until the target itself
    for (int32 id : fStacking) {
        if (id == window) {
            otherBehind = false;
            continue;
        }
        const WindowPicture* other = this->window(id);
        if (other == nullptr || !is_modal(*other))
            continue;
        // A modal target is blocked only by modal windows in front of it, any other target by
        // modal ones on either side. With M1, A, M2 from back to front and only A not modal, A
        // gets M1, M1 gets M2, and M2 gets null.
        if (!targetModal || !otherBehind)
            return other;
    }
    return nullptr;
}

std::string Screen::blocked(int32 window, bool modality) const
{
    if (!fAlerts.empty())
        return "an alert is open";
    if (fMenu)
        return "a pop-up menu is open";
    // Without modality only alerts and menus block; an empty answer means nothing does.
    if (!modality)
        return "";
    if (const WindowPicture* modal = modal_over(window))
        return "the window " + quote(modal->title) + " is open";
    return "";
}

std::string Screen::waiting_for_user() const
{
    if (!fAlerts.empty())
        return "an alert is open: " + quote(fAlerts.front().request.text);
    if (fMenu)
        return "the pop-up menu " + quote(fMenu->request.name) + " is open";
    // The window named is the earliest shown of those left, which need not be the front one.
    if (!fWindows.empty())
        return "the window " + quote(fWindows.front().title) + " is on screen";
    return "";
}

} // namespace kit
