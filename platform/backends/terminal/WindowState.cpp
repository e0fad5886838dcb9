#include "WindowState.h"

#include <algorithm>

namespace kit::terminal {

namespace {

void place(const std::vector<ViewSnapshot>& views, float left, float top,
           std::vector<PlacedView>* out)
{
    for (const ViewSnapshot& view : views) {
        BRect frame(view.frame.left + left, view.frame.top + top, view.frame.right + left,
                    view.frame.bottom + top);
        out->push_back({&view, frame});
        place(view.children, frame.left, frame.top, out);
    }
}

const ViewSnapshot* find_view(const std::vector<ViewSnapshot>& views, uint64 serial)
{
    for (const ViewSnapshot& view : views) {
        if (view.serial == serial)
            return &view;
        if (const ViewSnapshot* found = find_view(view.children, serial))
            return found;
    }
    return nullptr;
}

uint64 focus_in(const std::vector<ViewSnapshot>& views)
{
    for (const ViewSnapshot& view : views) {
        if (view.focused)
            return view.serial;
        if (uint64 found = focus_in(view.children))
            return found;
    }
    return 0;
}

} // namespace

std::vector<PlacedView> placed_views(const WindowSnapshot& window)
{
    std::vector<PlacedView> out;
    place(window.views, 0, 0, &out);
    return out;
}

bool takes_focus(const ViewSnapshot& view)
{
    return view.enabled && (view.kind == ViewKind::Button || view.kind == ViewKind::TextField ||
                            view.kind == ViewKind::MenuField);
}

bool is_modal(const WindowSnapshot& window)
{
    return window.feel == B_MODAL_APP_WINDOW_FEEL || window.feel == B_MODAL_ALL_WINDOW_FEEL ||
           window.feel == B_MODAL_SUBSET_WINDOW_FEEL;
}

const ViewSnapshot* ShownWindow::view(uint64 serial) const
{
    return serial == 0 ? nullptr : find_view(picture.views, serial);
}

uint64 ShownWindow::focus_to_send() const { return fFocusSent.empty() ? 0 : fFocusSent.back(); }

uint64 WindowState::shown(const WindowSnapshot& picture)
{
    if (ShownWindow* known = find(picture.id))
        return take(*known, picture, false);
    auto window = std::make_unique<ShownWindow>();
    ShownWindow& added = *window;
    fWindows[picture.id] = std::move(window);
    fOrder.push_back(picture.id);
    return take(added, picture, true);
}

uint64 WindowState::changed(const WindowSnapshot& picture)
{
    ShownWindow* window = find(picture.id);
    return window != nullptr ? take(*window, picture, false) : 0;
}

uint64 WindowState::take(ShownWindow& window, const WindowSnapshot& picture, bool initial)
{
    window.picture = picture;
    std::vector<PlacedView> views = placed_views(window.picture);

    // Text fields: what the kits changed themselves is shown; the typing coming back is not
    // put in again, since newer keystrokes may already be on screen.
    std::map<uint64, TextFieldState> fields;
    for (const PlacedView& placed : views) {
        const ViewSnapshot& view = *placed.view;
        if (view.kind != ViewKind::TextField)
            continue;
        auto known = window.fields.find(view.serial);
        TextFieldState field;
        if (known == window.fields.end()) {
            field.edit.set(view.text);
        } else {
            field = std::move(known->second);
            if (view.text != field.kit_text) {
                auto echo = std::find(field.typed.begin(), field.typed.end(), view.text);
                if (echo != field.typed.end()) {
                    field.typed.erase(field.typed.begin(), echo + 1);
                } else {
                    field.typed.clear();
                    field.edit.set(view.text);
                }
            }
        }
        field.kit_text = view.text;
        fields[view.serial] = std::move(field);
    }
    window.fields = std::move(fields);

    // The focus, likewise.
    uint64 kitFocus = focus_in(window.picture.views);
    if (initial || kitFocus != window.fKitFocus) {
        auto echo = std::find(window.fFocusSent.begin(), window.fFocusSent.end(), kitFocus);
        if (!initial && echo != window.fFocusSent.end()) {
            window.fFocusSent.erase(window.fFocusSent.begin(), echo + 1);
        } else {
            window.fFocusSent.clear();
            window.focus = kitFocus;
        }
        window.fKitFocus = kitFocus;
    }

    // A pop-up list stays open only on the field it belongs to, with the items it showed.
    if (window.open_field != 0) {
        const ViewSnapshot* field = window.view(window.open_field);
        if (field == nullptr || !takes_focus(*field) || !window.list ||
            field->items.size() != window.list->items().size()) {
            window.open_field = 0;
            window.list.reset();
        }
    }

    // The keys need somewhere to go: the first view that takes them, when the kits chose none.
    const ViewSnapshot* focused = window.view(window.focus);
    if (focused == nullptr || !takes_focus(*focused)) {
        window.focus = 0;
        for (const PlacedView& placed : views) {
            if (takes_focus(*placed.view)) {
                window.focus = placed.view->serial;
                break;
            }
        }
        if (window.focus != 0 && window.focus != kitFocus) {
            window.fFocusSent.push_back(window.focus);
            return window.focus;
        }
    }
    return 0;
}

void WindowState::closed(int32 window)
{
    fWindows.erase(window);
    std::erase(fOrder, window);
}

ShownWindow* WindowState::find(int32 window)
{
    auto found = fWindows.find(window);
    return found != fWindows.end() ? found->second.get() : nullptr;
}

std::vector<ShownWindow*> WindowState::stack()
{
    std::vector<ShownWindow*> out;
    for (bool modal : {false, true}) {
        for (int32 id : fOrder) {
            ShownWindow* window = find(id);
            if (window != nullptr && is_modal(window->picture) == modal)
                out.push_back(window);
        }
    }
    return out;
}

ShownWindow* WindowState::active()
{
    std::vector<ShownWindow*> all = stack();
    return all.empty() ? nullptr : all.back();
}

void WindowState::cycle()
{
    ShownWindow* top = active();
    if (top == nullptr || is_modal(top->picture))
        return;
    // The lowest window goes to the top.
    for (auto it = fOrder.begin(); it != fOrder.end(); ++it) {
        ShownWindow* window = find(*it);
        if (window != nullptr && !is_modal(window->picture)) {
            int32 id = *it;
            fOrder.erase(it);
            fOrder.push_back(id);
            return;
        }
    }
}

void WindowState::typed(ShownWindow& window, uint64 field)
{
    auto found = window.fields.find(field);
    if (found != window.fields.end())
        found->second.typed.push_back(found->second.edit.text());
}

void WindowState::focused(ShownWindow& window, uint64 view)
{
    if (window.focus == view)
        return;
    window.focus = view;
    window.fFocusSent.push_back(view);
}

} // namespace kit::terminal
