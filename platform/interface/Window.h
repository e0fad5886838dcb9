// A window: a looper whose views the display shows. Show starts its thread the first time;
// when it quits it leaves the screen and deletes itself on that thread. Frame is the content
// area in screen coordinates, without border or title tab.
#pragma once

#include <memory>
#include <vector>

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>
#include <String.h>

class BButton;
class BView;
namespace kit {
struct WindowPicture;
class WindowAccess;
} // namespace kit

class BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    virtual void Show();
    virtual void Hide();
    bool IsHidden() const { return !fShown; }
    void Quit() override;
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);

    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const { return static_cast<int32>(fViews.size()); }
    BView* ChildAt(int32 index) const;

    BRect Frame() const { return fFrame; }
    BRect Bounds() const;
    // Moves the left-top corner; a point beyond +-2^24 pixels, or not a number, is ignored.
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);

    // The smallest and largest size of the window's content area; a display keeps the user
    // from making it smaller or larger.
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;

    void SetTitle(const char* title);
    const char* Title() const { return fTitle.String(); }
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const { return fDefaultButton; }
    BView* CurrentFocus() const { return fFocus; }

    window_look Look() const { return fLook; }
    window_feel Feel() const { return fFeel; }
    uint32 Flags() const { return fFlags; }
    uint32 Workspaces() const { return fWorkspaces; }

protected:
    void LoopEnded() override;
    // Sends the window's picture to the display after a change (nothing happens while the
    // window is hidden).
    void StateChanged();

private:
    friend class BView;
    friend class kit::WindowAccess; // the display's side (PictureAccess.h)
    void Picture(kit::WindowPicture& out) const;
    void SetFocus(BView* view);
    void ForgetView(BView* view); // a view of this window is going away
    BView* FindSerial(uint64 serial) const;
    bool HandleInput(BMessage* message);

    BString fTitle;
    BRect fFrame;
    window_look fLook;
    window_feel fFeel;
    uint32 fFlags;
    uint32 fWorkspaces;
    int32 fOwner = -1;     // the window on whose thread this one was made
    bool fLimited = false; // whether SetSizeLimits was called
    float fMinWidth = 0, fMaxWidth = 0, fMinHeight = 0, fMaxHeight = 0;
    std::vector<std::unique_ptr<BView>> fViews;
    BButton* fDefaultButton = nullptr;
    BView* fFocus = nullptr;
    bool fShown = false;
    uint64 fVersion = 0;   // of the last picture made
    uint64 fInputSeen = 0; // stamp of the newest user input handled
};
