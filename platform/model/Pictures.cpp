/*
 * Reads a window's tree of view pictures depth first, a parent before its children. Ordinals,
 * lookups by target and the focus order all start from the flat list of views_of, so they agree on
 * one sequence; the searches by serial share a recursive walk that also adds up the parents'
 * offsets. The view pointers handed out point into the window passed in, so they last only while
 * its picture stays unchanged. Menu entries and plain labels are matched by position or by first
 * equal label.
 */
#include "Pictures.h"

namespace kit {

namespace {

void flatten(const std::vector<ViewPicture>& views, std::vector<const ViewPicture*>* out)
{
    for (const ViewPicture& view : views) {
        out->push_back(&view);
        flatten(view.children, out);
    }
}

// origin is the parent's left-top corner in window coordinates: a view at (10, 20) with a child at
// (5, 5) puts that child at (15, 25). frame is written only when the serial is found.
const ViewPicture* find_in(const std::vector<ViewPicture>& views, uint64 serial, BPoint origin,
                           BRect* frame)
{
    for (const ViewPicture& view : views) {
        BRect placed = view.frame;
        placed.OffsetBy(origin.x, origin.y);
        if (view.serial == serial) {
            *frame = placed;
            return &view;
        }
        if (const ViewPicture* found = find_in(view.children, serial, placed.LeftTop(), frame))
            return found;
    }
    return nullptr;
}

} // namespace

std::vector<const ViewPicture*> views_of(const WindowPicture& window)
{
    std::vector<const ViewPicture*> out;
    flatten(window.views, &out);
    return out;
}

const ViewPicture* find_serial(const WindowPicture& window, uint64 serial)
{
    BRect frame;
    return find_in(window.views, serial, BPoint(0, 0), &frame);
}

// Child counts are compared because the flat order alone doesn't fix the shape: A holding B beside
// C, and A holding both B and C, each flatten to A, B, C, but A has one child in the first and two
// in the second.
bool same_tree(const WindowPicture& a, const WindowPicture& b)
{
    std::vector<const ViewPicture*> left = views_of(a);
    std::vector<const ViewPicture*> right = views_of(b);
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); i++) {
        if (left[i]->serial != right[i]->serial || left[i]->kind != right[i]->kind ||
            left[i]->children.size() != right[i]->children.size())
            return false;
    }
    return true;
}

// An unknown serial gives a default-constructed BRect, since the search then leaves frame
// untouched.
BRect frame_in_window(const WindowPicture& window, uint64 serial)
{
    BRect frame;
    find_in(window.views, serial, BPoint(0, 0), &frame);
    return frame;
}

int32 ordinal(const std::vector<const ViewPicture*>& views, const ViewPicture* view)
{
    int32 n = 0;
    for (const ViewPicture* v : views) {
        if (v->kind == view->kind)
            n++;
        // Stops after counting the view itself, so the first of its kind gets 1; a view that isn't
        // in the list gets the total of its kind.
        if (v == view)
            break;
    }
    return n;
}

std::string name_of(const std::vector<const ViewPicture*>& views, const ViewPicture* view)
{
    switch (view->kind) {
    case ViewKind::Button:
    case ViewKind::MenuField:
        return script::quote(view->label);
    default:
        return "#" + std::to_string(ordinal(views, view));
    }
}

const ViewPicture* find_view(const WindowPicture& window, ViewKind kind,
                             const script::Target& target)
{
    int32 n = 0;
    for (const ViewPicture* view : views_of(window)) {
        if (view->kind != kind)
            continue;
        n++;
        if (target.by_index() ? n == target.index : view->label == target.label)
            return view;
    }
    return nullptr;
}

std::string candidates(const WindowPicture& window, ViewKind kind)
{
    std::string out;
    for (const ViewPicture* view : views_of(window)) {
        if (view->kind == kind)
            out += (out.empty() ? "" : ", ") + script::quote(view->label);
    }
    return out.empty() ? "none" : out;
}

std::vector<const ViewPicture*> focusable_views(const WindowPicture& window)
{
    std::vector<const ViewPicture*> out;
    for (const ViewPicture* view : views_of(window)) {
        bool takes = view->kind == ViewKind::Button || view->kind == ViewKind::TextField ||
                     view->kind == ViewKind::MenuField;
        if (takes && view->enabled)
            out.push_back(view);
    }
    return out;
}

int32 find_entry(const std::vector<MenuEntry>& items, const script::Target& target)
{
    for (size_t i = 0; i < items.size(); i++) {
        const MenuEntry& item = items[i];
        bool match = target.by_index() ? static_cast<int32>(i) + 1 == target.index
                                       : !item.separator && item.label == target.label;
        // The first match decides, even when it can't be used: a disabled item hides a later
        // enabled one with the same label.
        if (match)
            return item.separator || !item.enabled ? kUnusableEntry : static_cast<int32>(i);
    }
    return kNoEntry;
}

int32 marked_entry(const std::vector<MenuEntry>& items)
{
    for (size_t i = 0; i < items.size(); i++) {
        if (items[i].marked)
            return static_cast<int32>(i) + 1;
    }
    return 0;
}

int32 find_label(const std::vector<std::string>& labels, const script::Target& target)
{
    for (size_t i = 0; i < labels.size(); i++) {
        if (target.by_index() ? static_cast<int32>(i) + 1 == target.index
                              : labels[i] == target.label)
            return static_cast<int32>(i);
    }
    return -1;
}

} // namespace kit
