// Sizes and places laid-out views. Sizes are in whole pixels; a view's frame spans
// [left, left + width - 1].
#include <HGroup.h>
#include <MBorder.h>
#include <MButton.h>
#include <MPopup.h>
#include <MStringView.h>
#include <MTextControl.h>
#include <MWindow.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <VGroup.h>

#include <algorithm>
#include <cmath>

#include "Display.h"

namespace {

const kit::Metrics& metrics() { return kit::display().metrics(); }

// Keeps sums of maxima at kUnlimited, so adding gaps or edges to an unlimited size leaves it
// unlimited.
float capped(float value) { return std::min(value, kUnlimited); }

// BRect includes its right and bottom edges: left 5 and width 10 give right 14. Code that reads a
// size back adds 1 to Width() or Height().
BRect frame_of(float left, float top, float width, float height)
{
    return BRect(left, top, left + width - 1, top + height - 1);
}

// Shares space along one axis fairly: member i gets weight[i] * t, held between its minimum and
// maximum, with t chosen so that the sizes fill what is available. Members of equal weight thus
// come out equally large unless a minimum or maximum stands in the way.
std::vector<float> distribute(float available, const std::vector<float>& mins,
                              const std::vector<float>& maxs, const std::vector<float>& weights)
{
    // The sizes for one value of t. No size shrinks as t grows, which is what lets the search
    // below halve its range. A maximum below the minimum is raised to it, because std::clamp needs
    // an ordered range.
    auto sizes_at = [&](double t) {
        std::vector<float> sizes(mins.size());
        for (size_t i = 0; i < sizes.size(); i++)
            sizes[i] = static_cast<float>(
                std::clamp(static_cast<double>(weights[i]) * t, static_cast<double>(mins[i]),
                           static_cast<double>(std::max(maxs[i], mins[i]))));
        return sizes;
    };
    auto total = [](const std::vector<float>& sizes) {
        double sum = 0;
        for (float size : sizes)
            sum += size;
        return sum;
    };
    double low = 0;
    double high = 1;
    // Doubles until the sizes fill the room. The bound ends the loop when the maxima together are
    // smaller than the room, and members with a weight then stay at their maxima.
    while (total(sizes_at(high)) < available && high < 1e12)
        high *= 2;
    // Sixty halvings narrow t far below a pixel's worth. If the minima alone exceed the room, high
    // sinks towards 0 and everyone gets the minimum, so the result can be larger than available.
    for (int step = 0; step < 60; step++) {
        double middle = (low + high) / 2;
        (total(sizes_at(middle)) < available ? low : high) = middle;
    }
    // The upper end of the search fills the room; the lower end falls short by a rounding,
    // which would take a pixel from a share that is a whole number.
    std::vector<float> sizes = sizes_at(high);
    for (float& size : sizes)
        size = std::floor(size);
    // Whole pixels: what rounding left over goes one pixel at a time to those that can grow.
    double left = available - total(sizes);
    // Rounding down takes less than a pixel from each member, so one pass is enough. With 100
    // pixels for three equal, unlimited members, each share of 33.33 becomes 33 and the first
    // member gets the pixel left over: 34, 33, 33.
    for (size_t i = 0; i < sizes.size() && left >= 1; i++) {
        if (sizes[i] < maxs[i] && weights[i] > 0) {
            sizes[i] += 1;
            left -= 1;
        }
    }
    return sizes;
}

// MView and BView are separate bases of a laid-out view, so getting from one to the other takes a
// dynamic_cast. It answers null for a member that is not a BView.
BView* as_view(MView* member) { return dynamic_cast<BView*>(member); }

kit::SizeLimits limits_of(const minimax& limits)
{
    kit::SizeLimits out;
    out.set = true;
    out.min_width = limits.mini.x;
    out.min_height = limits.mini.y;
    out.max_width = limits.maxi.x;
    out.max_height = limits.maxi.y;
    out.weight = limits.weight;
    return out;
}

// A picture tells of a laid-out view what the layout pass made of it, by which a display sizes
// the window's frame, and the constraint as given, when one was.
void describe_limits(const MView& view, kit::ViewPicture& out)
{
    if (view.constrained())
        out.limits = limits_of(view.ct_mpm);
    out.layout = limits_of(view.mpm);
}

} // namespace

// Merges the constraint with what the content needs. The natural size is a floor that a constraint
// can raise but not lower, and a negative maximum in the constraint means none was given, so the
// content's maximum applies. The maximum is lifted to the minimum: a natural width of 80 under a
// constraint of 50 to 60 gives 80 to 80. Later std::clamp calls rely on that order.
minimax MView::resolve(float naturalWidth, float naturalHeight, float contentMaxWidth,
                       float contentMaxHeight) const
{
    minimax out;
    out.mini.x = std::max(ct_mpm.mini.x, naturalWidth);
    out.mini.y = std::max(ct_mpm.mini.y, naturalHeight);
    out.maxi.x = std::max(ct_mpm.maxi.x >= 0 ? ct_mpm.maxi.x : contentMaxWidth, out.mini.x);
    out.maxi.y = std::max(ct_mpm.maxi.y >= 0 ? ct_mpm.maxi.y : contentMaxHeight, out.mini.y);
    out.maxi.x = capped(out.maxi.x);
    out.maxi.y = capped(out.maxi.y);
    out.weight = ct_mpm.weight;
    return out;
}

// Groups.

MGroup::MGroup(orientation direction, const minimax* constraint)
    : MView(constraint ? *constraint : minimax(), constraint != nullptr),
      BView(BRect(), direction == B_VERTICAL ? "VGroup" : "HGroup", B_FOLLOW_ALL, 0),
      fDirection(direction)
{
}

// A null member ends the list for good: *ended stays true, and members passed after it are neither
// recorded nor added as children.
void MGroup::add_member(MView* member, bool* ended)
{
    if (*ended || member == nullptr) {
        *ended = true;
        return;
    }
    fMembers.push_back(member);
    AddChild(as_view(member));
}

// Works bottom-up: each member computes and stores its own mpm, which layout() reads later, so
// this must run before layout(). Along the group's direction sizes add up, and across it the
// largest counts. In a vertical group with spacing 4, members with minima of 30 by 20 and 50 by 25
// need 50 by 49.
minimax MGroup::layoutprefs()
{
    float spacing = metrics().spacing;
    float mainMin = 0, mainMax = 0, crossMin = 0, crossMax = 0;
    bool vertical = fDirection == B_VERTICAL;
    for (MView* member : fMembers) {
        minimax m = member->layoutprefs();
        float memberMainMin = vertical ? m.mini.y : m.mini.x;
        float memberMainMax = vertical ? m.maxi.y : m.maxi.x;
        mainMin += memberMainMin;
        mainMax = capped(mainMax + memberMainMax);
        crossMin = std::max(crossMin, vertical ? m.mini.x : m.mini.y);
        crossMax = std::max(crossMax, vertical ? m.maxi.x : m.maxi.y);
    }
    if (fMembers.size() > 1) {
        float gaps = spacing * static_cast<float>(fMembers.size() - 1);
        mainMin += gaps;
        mainMax = capped(mainMax + gaps);
    }
    mpm = vertical ? resolve(crossMin, mainMin, crossMax, mainMax)
                   : resolve(mainMin, crossMin, mainMax, crossMax);
    return mpm;
}

BRect MGroup::layout(BRect rect)
{
    MoveTo(rect.LeftTop());
    ResizeTo(rect.Width(), rect.Height());
    bool vertical = fDirection == B_VERTICAL;
    float spacing = metrics().spacing;
    float width = rect.Width() + 1;
    float height = rect.Height() + 1;
    std::vector<float> mins, maxs, weights;
    for (MView* member : fMembers) {
        mins.push_back(vertical ? member->mpm.mini.y : member->mpm.mini.x);
        maxs.push_back(vertical ? member->mpm.maxi.y : member->mpm.maxi.x);
        weights.push_back(member->mpm.weight);
    }
    float gaps = fMembers.empty() ? 0 : spacing * static_cast<float>(fMembers.size() - 1);
    std::vector<float> sizes = distribute((vertical ? height : width) - gaps, mins, maxs, weights);
    float position = 0;
    for (size_t i = 0; i < fMembers.size(); i++) {
        MView* member = fMembers[i];
        float cross = vertical ? std::clamp(width, member->mpm.mini.x, member->mpm.maxi.x)
                               : std::clamp(height, member->mpm.mini.y, member->mpm.maxi.y);
        // A row's members stand on its middle line: a button beside a taller member is not
        // stuck to the row's top.
        BRect place = vertical
                          ? frame_of(0, position, cross, sizes[i])
                          : frame_of(position, std::floor((height - cross) / 2), sizes[i], cross);
        member->layout(place);
        position += sizes[i] + spacing;
    }
    return rect;
}

void MGroup::Picture(kit::ViewPicture& out) const
{
    BView::Picture(out);
    out.kind = kit::ViewKind::Group;
    out.direction = fDirection;
    describe_limits(*this, out);
}

// Widgets.

namespace kit {

template <typename Widget, MaxWidth maxWidth> minimax LayoutWidget<Widget, maxWidth>::layoutprefs()
{
    float width, height;
    this->GetPreferredSize(&width, &height);
    mpm = resolve(width, height, maxWidth == MaxWidth::Unlimited ? kUnlimited : width, height);
    // A widget of one line is as tall as it needs to be, whatever maximum its constraint gives:
    // a taller button or field would only stretch its frame around the same line. Height to
    // spare in a group goes to the room around such widgets.
    mpm.maxi.y = mpm.mini.y;
    return mpm;
}

template <typename Widget, MaxWidth maxWidth>
BRect LayoutWidget<Widget, maxWidth>::layout(BRect rect)
{
    // The base is a template parameter here, so its methods are found only through this->.
    this->MoveTo(rect.LeftTop());
    this->ResizeTo(rect.Width(), rect.Height());
    return rect;
}

template <typename Widget, MaxWidth maxWidth>
void LayoutWidget<Widget, maxWidth>::Picture(ViewPicture& out) const
{
    Widget::Picture(out);
    describe_limits(*this, out);
}

} // namespace kit

// The template's methods are defined in this source file, so other sources can link against them
// only for the widgets instantiated here.
template class kit::LayoutWidget<BButton, kit::MaxWidth::Preferred>;
template class kit::LayoutWidget<BTextControl, kit::MaxWidth::Unlimited>;
template class kit::LayoutWidget<BMenuField, kit::MaxWidth::Unlimited>;
template class kit::LayoutWidget<BStringView, kit::MaxWidth::Preferred>;

// The label doubles as the view's name. Without a target the button keeps the one it has by
// default.
MButton::MButton(const char* label, BMessage* message, BHandler* target)
    : LayoutWidget(nullptr, BRect(), label, label, message)
{
    if (target != nullptr)
        SetTarget(target);
}

MButton::MButton(const char* label, BMessage* message, BHandler* target, const minimax& constraint)
    : LayoutWidget(&constraint, BRect(), label, label, message)
{
    if (target != nullptr)
        SetTarget(target);
}

MTextControl::MTextControl(const char* label, const char* text, BMessage* message)
    : LayoutWidget(nullptr, BRect(), label, label, text, message)
{
}

MTextControl::MTextControl(const char* label, const char* text, const minimax& constraint)
    : LayoutWidget(&constraint, BRect(), label, label, text, nullptr)
{
}

// The two flags make the menu a radio menu that shows the marked item as its label. The int
// parameter is not used.
MPopup::MPopup(const char* label, int)
    : LayoutWidget(nullptr, BRect(), label, label, new BPopUpMenu(label, true, true))
{
}

void MPopup::add_label(const char* item)
{
    // As in MGroup::add_member, a null item closes the list, and fEnded makes later calls do
    // nothing.
    if (fEnded || item == nullptr) {
        fEnded = true;
        return;
    }
    Menu()->AddItem(new BMenuItem(item, nullptr));
}

MStringView::MStringView(const char* text, alignment align)
    : LayoutWidget(nullptr, BRect(), text, text)
{
    SetAlignment(align);
}

MStringView::MStringView(const char* text, alignment align, const minimax& constraint)
    : LayoutWidget(&constraint, BRect(), text, text)
{
    SetAlignment(align);
}

MBorder::MBorder(uint32 style, uint32 spacing, const char* name, MView* member)
    : MView(), BView(BRect(), name, B_FOLLOW_ALL, 0), fStyle(style),
      fSpacing(static_cast<float>(spacing)), fMember(member)
{
    if (fMember != nullptr)
        AddChild(as_view(fMember));
}

// The edge counts both sides: a border of 1 and a spacing of 4 add 10, so a member of 50 by 20
// needs 60 by 30. Without a member, the edges alone are both minimum and maximum.
minimax MBorder::layoutprefs()
{
    float edge = 2 * (metrics().border + fSpacing);
    if (fMember == nullptr)
        return mpm = resolve(edge, edge, edge, edge);
    minimax m = fMember->layoutprefs();
    return mpm = resolve(m.mini.x + edge, m.mini.y + edge, capped(m.maxi.x + edge),
                         capped(m.maxi.y + edge));
}

BRect MBorder::layout(BRect rect)
{
    MoveTo(rect.LeftTop());
    ResizeTo(rect.Width(), rect.Height());
    if (fMember != nullptr) {
        // One side's share of the edge from layoutprefs(). The member's place is relative to the
        // border view, so the inset is also its left and top.
        float inset = metrics().border + fSpacing;
        float width = rect.Width() + 1 - 2 * inset;
        float height = rect.Height() + 1 - 2 * inset;
        fMember->layout(frame_of(inset, inset,
                                 std::clamp(width, fMember->mpm.mini.x, fMember->mpm.maxi.x),
                                 std::clamp(height, fMember->mpm.mini.y, fMember->mpm.maxi.y)));
    }
    return rect;
}

void MBorder::Picture(kit::ViewPicture& out) const
{
    BView::Picture(out);
    out.kind = kit::ViewKind::Border;
    out.label = Name();
    out.layout = limits_of(mpm);
}

// The window.

MWindow::MWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BWindow(frame, title, type, flags, workspace)
{
}

MWindow::MWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
    : BWindow(frame, title, look, feel, flags, workspace)
{
}

MWindow::~MWindow() = default;

// Only the first child takes part in the layout. The answer is null for a window without children
// or with a first child that is not an MView.
MView* MWindow::root() const
{
    return CountChildren() > 0 ? dynamic_cast<MView*>(ChildAt(0)) : nullptr;
}

void MWindow::SizeLimits(float* minWidth, float* minHeight, float* maxWidth, float* maxHeight)
{
    MView* top = root();
    float margin = 2 * metrics().spacing;
    minimax m = top != nullptr ? top->layoutprefs() : minimax(0, 0, kUnlimited, kUnlimited);
    // Wide enough for the title too, where the display's title bars need that.
    *minWidth = std::max(m.mini.x + margin, std::ceil(metrics().title_width(Title())));
    *minHeight = m.mini.y + margin;
    *maxWidth = std::max(capped(m.maxi.x + margin), *minWidth);
    *maxHeight = capped(m.maxi.y + margin);
}

void MWindow::Show()
{
    // Only the first Show fits the window to its content, so showing it again keeps the size it
    // has by then.
    if (!fSized) {
        fSized = true;
        float minWidth, minHeight, maxWidth, maxHeight;
        SizeLimits(&minWidth, &minHeight, &maxWidth, &maxHeight);
        BRect frame = Frame();
        float width = std::clamp(frame.Width() + 1, minWidth, maxWidth);
        float height = std::clamp(frame.Height() + 1, minHeight, maxHeight);
        // A frame from 0 to 199 is 200 wide; with a minimum of 240 it is resized to Width() 239.
        // The resize brings on the layout through FrameResized, and a frame that already fits
        // needs the direct call because nothing resizes it.
        if (width != frame.Width() + 1 || height != frame.Height() + 1)
            BWindow::ResizeTo(width - 1, height - 1);
        else
            lay_out();
    }
    BWindow::Show();
}

void MWindow::FrameResized(float /*width*/, float /*height*/) { lay_out(); }

void MWindow::lay_out()
{
    MView* top = root();
    if (top == nullptr)
        return;
    float minWidth, minHeight, maxWidth, maxHeight;
    SizeLimits(&minWidth, &minHeight, &maxWidth, &maxHeight);
    BRect frame = Frame();
    float width = std::clamp(frame.Width() + 1, minWidth, maxWidth);
    float height = std::clamp(frame.Height() + 1, minHeight, maxHeight);
    if (width != frame.Width() + 1 || height != frame.Height() + 1) {
        // Outside what the tree allows: take the nearest allowed size, which lays out again.
        BWindow::ResizeTo(width - 1, height - 1);
        return;
    }
    // What the tree allows is what the window allows: the display keeps the user within it.
    SetSizeLimits(minWidth, maxWidth, minHeight, maxHeight);
    float margin = metrics().spacing;
    float innerWidth = width - 2 * margin;
    float innerHeight = height - 2 * margin;
    top->layout(frame_of(margin, margin, std::clamp(innerWidth, top->mpm.mini.x, top->mpm.maxi.x),
                         std::clamp(innerHeight, top->mpm.mini.y, top->mpm.maxi.y)));
    StateChanged();
}
