#include "CellLayout.h"

#include <algorithm>
#include <vector>

#include "CellText.h"
#include "Pictures.h"

namespace kit::terminal {

namespace {

// The cells of a frame in the window's coordinates, rounded to the nearest cell.
CellRect cells_of(const BRect& frame)
{
    int top = cells::row(frame.top);
    int left = cells::column(frame.left);
    int bottom = std::max(top + 1, cells::row(frame.bottom + 1));
    int right = std::max(left + 1, cells::column(frame.right + 1));
    return {top, left, bottom - top, right - left};
}

// A view as the kits' layout placed it, in cells relative to its parent.
struct Node {
    const ViewPicture* view = nullptr;
    CellRect at;
    std::vector<Node> children;

    bool row() const
    {
        return view->kind == ViewKind::Group && view->direction == B_HORIZONTAL &&
               !children.empty();
    }
    bool leaf() const { return children.empty(); }
    // What fills the width it is given instead of keeping its own.
    bool fills() const
    {
        return view->kind == ViewKind::TextField || view->kind == ViewKind::MenuField;
    }
};

Node node_of(const ViewPicture& view, BPoint origin, const CellRect& parent)
{
    BRect placed = view.frame;
    placed.OffsetBy(origin.x, origin.y);
    CellRect cells = cells_of(placed);
    Node node;
    node.view = &view;
    node.at = {cells.top - parent.top, cells.left - parent.left, cells.rows, cells.cols};
    for (const ViewPicture& child : view.children)
        node.children.push_back(node_of(child, placed.LeftTop(), cells));
    return node;
}

// The fewest columns a view can be laid out in: fields shrink to a few cells of text, spacers
// to nothing, a row of several to its widest member (the others go below it), a button to one
// character of its label and the ellipsis.
int narrowest(const Node& node)
{
    const ViewPicture& view = *node.view;
    if (node.leaf()) {
        switch (view.kind) {
        case ViewKind::Button:
            return std::min(node.at.cols, 5);
        case ViewKind::TextField:
            return std::min(node.at.cols, label_cells(view) + 2 + kNarrowestField);
        case ViewKind::MenuField:
            return std::min(node.at.cols, label_cells(view) + 2 + 5);
        case ViewKind::StringView:
            return view.text.empty() ? 0 : std::min(node.at.cols, 4);
        default:
            return 0;
        }
    }
    int widest = 0;
    if (node.row()) {
        for (const Node& child : node.children)
            widest = std::max(widest, narrowest(child));
        int leading = node.children.front().at.left;
        const CellRect& last = node.children.back().at;
        return leading + widest + std::max(0, node.at.cols - last.left - last.cols);
    }
    for (const Node& child : node.children)
        widest = std::max(widest, narrowest(child) + node.at.cols - child.at.cols);
    return widest;
}

int place(const Node& node, int top, int left, int width, std::map<uint64, CellRect>& out);

// A group whose members stand one below the other (and a border around its member, or a view
// with members of its own): each member keeps the margins it had, in what width is left, and
// the rows between them.
int place_column(const Node& node, int top, int left, int width, std::map<uint64, CellRect>& out)
{
    int naturalBottom = 0;
    int placedBottom = 0;
    for (const Node& child : node.children) {
        int gap = std::max(0, child.at.top - naturalBottom);
        int rightMargin = std::max(0, node.at.cols - child.at.left - child.at.cols);
        int room = std::max(0, std::min(child.at.cols, width - child.at.left - rightMargin));
        int childTop = placedBottom + gap;
        int rows = place(child, top + childTop, left + child.at.left, room, out);
        naturalBottom = child.at.top + child.at.rows;
        placedBottom = childTop + rows;
    }
    int rows = placedBottom + std::max(0, node.at.rows - naturalBottom);
    out[node.view->serial] = {top, left, rows, width};
    return rows;
}

// A member of a row and the room before it: the gap to the member before it, and any spacers
// (views with nothing to show, there to push the others aside) between them.
struct Slot {
    size_t member = 0;
    int before = 0;
    bool flexible = false; // the room before holds spacers: it may shrink to nothing
    int size = 0;
    int floor = 0; // what the member may shrink to before the row wraps
};

bool spacer(const Node& node)
{
    return node.leaf() && node.view->kind == ViewKind::StringView && node.view->text.empty();
}

// A group whose members stand side by side. When they do not fit, first the spacers give way,
// then what can shrink shrinks (fields, lines of text, rows within), as evenly as it can; then
// the members go on in rows below, each as wide as it was, a field taking what its row leaves.
int place_row(const Node& node, int top, int left, int width, std::map<uint64, CellRect>& out)
{
    const std::vector<Node>& members = node.children;
    int leading = members.front().at.left;
    const CellRect& last = members.back().at;
    int trailing = std::max(0, node.at.cols - last.left - last.cols);
    int room = std::max(0, width - leading - trailing);
    std::vector<Slot> slots;
    std::vector<size_t> spacers;
    int before = 0;
    bool flexible = false;
    int ended = 0; // where the member before ended, in the group
    for (size_t i = 0; i < members.size(); i++) {
        const Node& member = members[i];
        before += std::max(0, member.at.left - leading - ended);
        ended = member.at.left - leading + member.at.cols;
        if (spacer(member)) {
            before += member.at.cols;
            flexible = true;
            spacers.push_back(i);
            continue;
        }
        int floor = member.view->kind == ViewKind::Button ? member.at.cols : narrowest(member);
        slots.push_back({i, before, flexible, member.at.cols, floor});
        before = 0;
        flexible = false;
    }
    int total = 0;
    for (const Slot& slot : slots)
        total += slot.before + slot.size;
    // What gives way goes one cell at a time, from what has the most to give.
    auto shrink = [&](auto give) {
        while (total > room) {
            Slot* most = nullptr;
            for (Slot& slot : slots) {
                if (give(slot) > 0 && (most == nullptr || give(slot) > give(*most)))
                    most = &slot;
            }
            if (most == nullptr)
                return;
            (most->flexible && most->before > 0 ? most->before : most->size)--;
            total--;
        }
    };
    shrink([](const Slot& slot) { return slot.flexible ? slot.before : 0; });
    shrink([](const Slot& slot) { return slot.size - slot.floor; });
    for (size_t i : spacers)
        out[members[i].view->serial] = {top, left + leading, 0, 0};
    int naturalRows = 0;
    for (const Node& member : members)
        naturalRows = std::max(naturalRows, member.at.top + member.at.rows);
    int bottomMargin = std::max(0, node.at.rows - naturalRows);
    int rows = 0;
    if (total <= room) {
        int x = leading;
        for (const Slot& slot : slots) {
            x += slot.before;
            const Node& member = members[slot.member];
            rows = std::max(rows, member.at.top +
                                      place(member, top + member.at.top, left + x, slot.size, out));
            x += slot.size;
        }
    } else {
        // In rows, as many members in each as fit, a gap between them as the kits keep it.
        constexpr int kGap = 2;
        size_t first = 0;
        while (first < slots.size()) {
            size_t end = first;
            int used = 0;
            for (; end < slots.size(); end++) {
                int gap = end == first ? 0 : slots[end].flexible ? kGap : slots[end].before;
                if (end > first && used + gap + std::min(slots[end].size, room) > room)
                    break;
                used += gap + std::min(slots[end].size, room);
            }
            int spare = room - used;
            int x = leading;
            int lineRows = 1;
            for (size_t k = first; k < end; k++) {
                const Slot& slot = slots[k];
                x += k == first ? 0 : slot.flexible ? kGap : slot.before;
                int size = std::min(slot.size, room);
                if (members[slot.member].fills() && spare > 0) {
                    size += spare;
                    spare = 0;
                }
                lineRows = std::max(lineRows,
                                    place(members[slot.member], top + rows, left + x, size, out));
                x += size;
            }
            rows += lineRows;
            first = end;
        }
    }
    rows += bottomMargin;
    out[node.view->serial] = {top, left, rows, width};
    return rows;
}

// Lays the view out at (top, left), `width` cells wide; answers the rows it takes.
int place(const Node& node, int top, int left, int width, std::map<uint64, CellRect>& out)
{
    if (node.row())
        return place_row(node, top, left, width, out);
    if (!node.leaf())
        return place_column(node, top, left, width, out);
    int cols = node.fills() ? width : std::min(width, node.at.cols);
    out[node.view->serial] = {top, left, node.at.rows, cols};
    return node.at.rows;
}

// The window laid out again, `width` cells wide: its views, and the rows it takes.
int narrow(const std::vector<Node>& roots, const CellRect& natural, int width,
           std::map<uint64, CellRect>& out)
{
    int bottom = 0;
    int naturalBottom = 0;
    for (const Node& root : roots) {
        int rightMargin = std::max(0, natural.cols - root.at.left - root.at.cols);
        int room = std::max(0, width - root.at.left - rightMargin);
        bottom = std::max(bottom, root.at.top + place(root, root.at.top, root.at.left, room, out));
        naturalBottom = std::max(naturalBottom, root.at.top + root.at.rows);
    }
    return bottom + std::max(0, natural.rows - naturalBottom);
}

} // namespace

int label_cells(const ViewPicture& view)
{
    return view.label.empty() ? 0 : cells::width(view.label) + 1;
}

WindowCells lay_out(const WindowPicture& window, int rows, int cols)
{
    WindowCells out;
    CellRect natural{0, 0, std::max(3, cells::row(window.frame.Height() + 1)),
                     std::max(4, cells::column(window.frame.Width() + 1))};
    Box& box = out.box;
    std::map<uint64, CellRect> relative;
    if (natural.cols <= cols) {
        box.cols = natural.cols;
        box.rows = natural.rows;
        for (const ViewPicture* view : views_of(window))
            relative[view->serial] = cells_of(frame_in_window(window, view->serial));
    } else {
        // The views as the kits placed them, in a tree, only for a window laid out again.
        std::vector<Node> roots;
        for (const ViewPicture& view : window.views)
            roots.push_back(node_of(view, BPoint(0, 0), {0, 0, 0, 0}));
        int narrowestCols = 4;
        for (const Node& root : roots)
            narrowestCols = std::max(narrowestCols,
                                     root.at.left + narrowest(root) +
                                         std::max(0, natural.cols - root.at.left - root.at.cols));
        // As wide as the screen, or when that is too narrow, as narrow as the window gets.
        box.cols = std::max(cols, narrowestCols);
        box.rows = narrow(roots, natural, box.cols, relative);
    }
    out.needs_cols = box.cols;
    out.needs_rows = box.rows;
    out.fits = box.cols <= cols && box.rows <= rows;
    box.left = std::clamp(cells::column(window.frame.left), 0, std::max(0, cols - box.cols));
    box.top = std::clamp(cells::row(window.frame.top), 0, std::max(0, rows - box.rows));
    for (auto& [serial, cell] : relative)
        out.views[serial] = {box.top + cell.top, box.left + cell.left, cell.rows, cell.cols};
    return out;
}

} // namespace kit::terminal
