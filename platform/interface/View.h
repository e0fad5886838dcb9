// A rectangle of a window, and the parent of the views inside it. A view owns its children; a
// window owns the views added to it. State that the display shows is kept here and changed only
// by the thread that holds the window's lock (or builds the window before it is shown).
#pragma once

#include <memory>
#include <vector>

#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

class BWindow;
namespace kit {
struct ViewPicture;
class ViewAccess;
} // namespace kit

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;

    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* Parent() const { return fParent; }
    BWindow* Window() const;

    virtual void MakeFocus(bool focus = true);
    bool IsFocus() const;

    BRect Frame() const;
    BRect Bounds() const;
    void MoveTo(BPoint where);
    void ResizeTo(float width, float height);
    virtual void GetPreferredSize(float* width, float* height);
    virtual void AttachedToWindow() {}
    virtual void DetachedFromWindow() {}
    // Asks the display to show the view's current state.
    void Invalidate();

protected:
    // The view's picture for the display; a view of its own kind adds what it shows.
    virtual void Picture(kit::ViewPicture& out) const;
    // Tells the display that this view's state changed, if its window is on screen.
    void StateChanged();

private:
    friend class BWindow;
    friend class kit::ViewAccess; // the display's side (PictureAccess.h)
    void SetWindow(BWindow* window);

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    BView* fParent = nullptr;
    BWindow* fWindow = nullptr;
    std::vector<std::unique_ptr<BView>> fChildren;
    uint64 fSerial;
};
