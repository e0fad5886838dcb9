/*
 * Keeps the tree of views and ties it to a window. SetWindow carries attaching and detaching down
 * the tree, and the window holds the focus, so MakeFocus and IsFocus ask it. AddChild, RemoveChild
 * and Invalidate end in the window's StateChanged, which sends a fresh picture if the window is
 * shown; Picture supplies the part common to views.
 */
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <atomic>

#include "Display.h"

namespace {
// Starts at 1 because BWindow::HandleInput reads serial 0 as no view; atomic since several window
// threads may make views at once.
std::atomic<uint64> gNextSerial{1};
}

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags),
      fSerial(gNextSerial++)
{
}

BView::~BView()
{
    if (fWindow != nullptr)
        fWindow->ForgetView(this);
    fChildren.clear();
}

void BView::AddChild(BView* child, BView* before)
{
    if (child == nullptr || child->fParent != nullptr)
        return;
    // A before that is null or not a child here finds nothing, so the child goes last.
    auto at = std::find_if(fChildren.begin(), fChildren.end(),
                           [before](const auto& view) { return view.get() == before; });
    child->fParent = this;
    fChildren.emplace(at, child);
    if (fWindow != nullptr) {
        child->SetWindow(fWindow);
        fWindow->StateChanged();
    }
}

bool BView::RemoveChild(BView* child)
{
    auto it = std::find_if(fChildren.begin(), fChildren.end(),
                           [child](const auto& view) { return view.get() == child; });
    if (it == fChildren.end())
        return false;
    BWindow* window = fWindow;
    // Detach while fParent is still set, so DetachedFromWindow can use Parent() and Window().
    child->SetWindow(nullptr);
    child->fParent = nullptr;
    it->release(); // the caller owns it again
    fChildren.erase(it);
    if (window != nullptr)
        window->StateChanged();
    return true;
}

BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return fChildren[static_cast<size_t>(index)].get();
}

BWindow* BView::Window() const { return fWindow; }

void BView::SetWindow(BWindow* window)
{
    if (fWindow == window)
        return;
    if (fWindow != nullptr) {
        // The hook runs while fWindow still holds the old window.
        DetachedFromWindow();
        fWindow->ForgetView(this);
    }
    fWindow = window;
    SetLooper(window);
    // Children attach first: in AttachedToWindow a view finds its whole subtree attached.
    for (auto& child : fChildren)
        child->SetWindow(window);
    if (window != nullptr)
        AttachedToWindow();
}

void BView::MakeFocus(bool focus)
{
    if (fWindow == nullptr)
        return;
    if (focus)
        fWindow->SetFocus(this);
    else if (fWindow->CurrentFocus() == this)
        fWindow->SetFocus(nullptr);
}

bool BView::IsFocus() const { return fWindow != nullptr && fWindow->CurrentFocus() == this; }

BRect BView::Frame() const { return fFrame; }

BRect BView::Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }

void BView::MoveTo(BPoint where) { fFrame.OffsetTo(where); }

void BView::ResizeTo(float width, float height)
{
    // The left-top corner stays: left 10 and width 100 give right 110.
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
}

void BView::GetPreferredSize(float* width, float* height)
{
    if (width != nullptr)
        *width = fFrame.Width();
    if (height != nullptr)
        *height = fFrame.Height();
}

void BView::Invalidate() { StateChanged(); }

void BView::StateChanged()
{
    if (fWindow != nullptr)
        fWindow->StateChanged();
}

void BView::Picture(kit::ViewPicture& out) const
{
    out.serial = fSerial;
    out.name = Name();
    out.frame = fFrame;
    out.focused = IsFocus();
}
