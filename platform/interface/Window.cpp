/*
 * Runs a window: its frame, title, limits and views live here, and the display gets them as
 * pictures. A change goes through StateChanged, which does nothing while hidden and otherwise
 * raises fVersion and hands over a picture of the whole view tree. User input comes the other way
 * as messages: DispatchMessage offers each one to HandleInput, which finds the view by serial
 * number and acts on it, and leaves the rest to BLooper. Show sets fShown, and Hide, LoopEnded and
 * the destructor clear it, so the display is told of a closing once per showing.
 */
#include <Button.h>
#include <MenuField.h>
#include <TextControl.h>
#include <View.h>
#include <OS.h>
#include <Window.h>

#include <algorithm>
#include <cmath>

#include "Display.h"
#include "LoopState.h"
#include "LooperCodes.h"
#include "MessageAccess.h"
#include "PictureAccess.h"

namespace {

window_look look_of(window_type type)
{
    switch (type) {
    case B_MODAL_WINDOW:
        return B_MODAL_WINDOW_LOOK;
    case B_DOCUMENT_WINDOW:
        return B_DOCUMENT_WINDOW_LOOK;
    case B_BORDERED_WINDOW:
        return B_BORDERED_WINDOW_LOOK;
    case B_FLOATING_WINDOW:
        return B_FLOATING_WINDOW_LOOK;
    default:
        return B_TITLED_WINDOW_LOOK;
    }
}

window_feel feel_of(window_type type)
{
    switch (type) {
    case B_MODAL_WINDOW:
        return B_MODAL_APP_WINDOW_FEEL;
    case B_FLOATING_WINDOW:
        return B_FLOATING_APP_WINDOW_FEEL;
    default:
        return B_NORMAL_WINDOW_FEEL;
    }
}

} // namespace

int32 kit::window_of_current_thread()
{
    thread_id self = find_thread(nullptr);
    for (int32 id : window_ids()) {
        if (looper_thread(id) == self)
            return id;
    }
    return -1;
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BWindow(frame, title, look_of(type), feel_of(type), flags, workspace)
{
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
    : BLooper(title), fTitle(title), fFrame(frame), fLook(look), fFeel(feel), fFlags(flags),
      fWorkspaces(workspace)
{
    kit::mark_as_window(kit::LooperAccess::id(*this));
    // A window made by another window's thread (a dialog by its editor) belongs to it.
    fOwner = kit::window_of_current_thread();
}

BWindow::~BWindow()
{
    if (fShown) {
        // Cleared first, so a change made by a view's DetachedFromWindow below sends no picture.
        fShown = false;
        kit::display().window_closed(kit::LooperAccess::id(*this));
    }
    fDefaultButton = nullptr;
    fFocus = nullptr;
    // Views detach before they go, so none of them reaches back into a half-destroyed window.
    for (auto& view : fViews)
        view->SetWindow(nullptr);
    fViews.clear();
}

void BWindow::Show()
{
    if (fShown)
        return;
    fShown = true;
    // A window shown again also needs a higher version than its last picture, since the larger
    // number marks the newer one.
    fVersion++;
    kit::WindowPicture picture;
    Picture(picture);
    // The loop may already run, as it does after Hide; then only the picture is sent.
    if (Thread() >= 0) {
        kit::display().window_shown(picture);
        return;
    }
    // The thread starts (and counts as running, so a user's input waits for it) while we hold
    // the lock; it handles nothing, and reports no change, before the display knows the window.
    Lock();
    Run();
    kit::display().window_shown(picture);
    Unlock();
}

void BWindow::Hide()
{
    if (!fShown)
        return;
    // The loop keeps running, so messages are still handled and Show can bring the window back.
    fShown = false;
    kit::display().window_closed(kit::LooperAccess::id(*this));
}

void BWindow::Quit() { BLooper::Quit(); }

void BWindow::LoopEnded()
{
    // After Hide the display has already been told, so nothing is sent again.
    if (fShown) {
        fShown = false;
        kit::display().window_closed(kit::LooperAccess::id(*this));
    }
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (HandleInput(message))
        return;
    BLooper::DispatchMessage(message, handler);
}

bool BWindow::HandleInput(BMessage* message)
{
    // Seen before it is handled: the picture that shows its effect reports it.
    int64 stamp = 0;
    // Keeps the largest: stamp 5 followed by 3 leaves 5. A message without a stamp counts as 0 and
    // changes nothing.
    if (message->FindInt64(kit::kInputStampField, &stamp) == B_OK)
        fInputSeen = std::max(fInputSeen, static_cast<uint64>(stamp));
    int64 serial = 0;
    message->FindInt64("view", &serial);
    // A view removed since the input was posted is not found; the casts below then give null and
    // the input is dropped, yet still counts as handled.
    BView* view = serial != 0 ? FindSerial(static_cast<uint64>(serial)) : nullptr;
    switch (message->what) {
    case kit::kInputPress:
        if (auto* control = dynamic_cast<BControl*>(view); control && control->IsEnabled())
            control->Invoke();
        return true;
    case kit::kInputEnter:
        if (fDefaultButton != nullptr && fDefaultButton->IsEnabled())
            fDefaultButton->Invoke();
        return true;
    case kit::kInputText:
        if (auto* field = dynamic_cast<BTextControl*>(view)) {
            // The cast is not checked at run time: a kInputText message has to carry a
            // kit::TextBody.
            auto body =
                std::static_pointer_cast<const kit::TextBody>(kit::MessageAccess::shared(*message));
            kit::TextControlAccess::take_typed(*field, kit::SharedText(std::move(body)));
        }
        return true;
    case kit::kInputChoose:
        if (auto* field = dynamic_cast<BMenuField*>(view)) {
            int32 index = -1;
            message->FindInt32("index", &index);
            field->Choose(index);
        }
        return true;
    case kit::kInputFocus:
        if (view != nullptr)
            view->MakeFocus(true);
        return true;
    case kit::kInputMoved: {
        BPoint where;
        // The frame moves before the hook runs, so FrameMoved sees the new position. A move to
        // where the window already is does nothing.
        if (message->FindPoint("where", &where) == B_OK && where != fFrame.LeftTop()) {
            fFrame.OffsetTo(where);
            FrameMoved(where);
            StateChanged();
        }
        return true;
    }
    case kit::kInputResized: {
        float width = 0;
        float height = 0;
        if (message->FindFloat("width", &width) == B_OK &&
            message->FindFloat("height", &height) == B_OK) {
            ResizeTo(width, height);
        }
        return true;
    }
    default:
        return false;
    }
}

void BWindow::MessageReceived(BMessage* /*message*/) {}

void BWindow::FrameMoved(BPoint /*newPosition*/) {}

void BWindow::FrameResized(float /*newWidth*/, float /*newHeight*/) {}

void BWindow::AddChild(BView* child, BView* before)
{
    // Checks both: a top view of a window has no parent, and a view inside a detached tree has no
    // window.
    if (child == nullptr || child->Parent() != nullptr || child->Window() != nullptr)
        return;
    auto at = std::find_if(fViews.begin(), fViews.end(),
                           [before](const auto& view) { return view.get() == before; });
    // The view is in the list, and so owned, before AttachedToWindow runs; the picture follows and
    // includes what that hook changed.
    fViews.emplace(at, child);
    child->SetWindow(this);
    StateChanged();
}

bool BWindow::RemoveChild(BView* child)
{
    auto it = std::find_if(fViews.begin(), fViews.end(),
                           [child](const auto& view) { return view.get() == child; });
    if (it == fViews.end())
        return false;
    child->SetWindow(nullptr);
    it->release(); // the caller owns it again
    fViews.erase(it);
    StateChanged();
    return true;
}

BView* BWindow::ChildAt(int32 index) const
{
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return fViews[static_cast<size_t>(index)].get();
}

BRect BWindow::Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }

void BWindow::MoveTo(BPoint where)
{
    // Beyond 2^24 a float no longer holds every whole pixel, so a frame moved there would lose
    // its size; such a position (or one that is no number at all) can only come from damaged
    // data, and is not applied.
    constexpr float kLimit = 16777216.0f;
    // Written as a negated test because a NaN fails the comparison: NaN <= kLimit is false, so the
    // call returns, while a plain > test would let it through. Exactly 16777216 still passes.
    if (!(std::fabs(where.x) <= kLimit && std::fabs(where.y) <= kLimit))
        return;
    if (where == fFrame.LeftTop())
        return;
    fFrame.OffsetTo(where);
    StateChanged();
}

void BWindow::MoveBy(float dx, float dy) { MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy)); }

void BWindow::ResizeTo(float width, float height)
{
    if (width == fFrame.Width() && height == fFrame.Height())
        return;
    // With left 50 and width 300, right becomes 350. The hook then sees the new frame, and its
    // changes are in the picture sent after it.
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    FrameResized(width, height);
    StateChanged();
}

void BWindow::SetTitle(const char* title)
{
    fTitle = title;
    SetName(title);
    StateChanged();
}

void BWindow::SetDefaultButton(BButton* button)
{
    if (fDefaultButton == button)
        return;
    // Not owned. The button should be in this window, since ForgetView clears the pointer when a
    // view of the window goes.
    fDefaultButton = button;
    StateChanged();
}

void BWindow::SetFocus(BView* view)
{
    if (fFocus == view)
        return;
    fFocus = view;
    StateChanged();
}

// Walks up from the focus and the default button, because the view that goes may be their
// ancestor: removing a group clears the focus of a field inside it. Sends no picture; RemoveChild
// does so afterwards.
void BWindow::ForgetView(BView* view)
{
    for (BView* v = fFocus; v != nullptr; v = v->Parent()) {
        if (v == view) {
            fFocus = nullptr;
            break;
        }
    }
    for (BView* v = fDefaultButton; v != nullptr; v = v->Parent()) {
        if (v == view) {
            fDefaultButton = nullptr;
            break;
        }
    }
}

BView* BWindow::FindSerial(uint64 serial) const
{
    for (const auto& view : fViews) {
        if (BView* found = kit::find_serial(view.get(), serial))
            return found;
    }
    return nullptr;
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
    // A maximum below the minimum is raised to it: minimum 200 and maximum 100 give 200 for both.
    maxWidth = std::max(maxWidth, minWidth);
    maxHeight = std::max(maxHeight, minHeight);
    // fLimited is tested because the fields start at 0: a first call with four zeros still sets
    // limits.
    if (fLimited && minWidth == fMinWidth && maxWidth == fMaxWidth && minHeight == fMinHeight &&
        maxHeight == fMaxHeight)
        return;
    fLimited = true;
    fMinWidth = minWidth;
    fMaxWidth = maxWidth;
    fMinHeight = minHeight;
    fMaxHeight = maxHeight;
    StateChanged();
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                            float* maxHeight) const
{
    float unlimited = 1e9f;
    if (minWidth != nullptr)
        *minWidth = fLimited ? fMinWidth : 0;
    if (maxWidth != nullptr)
        *maxWidth = fLimited ? fMaxWidth : unlimited;
    if (minHeight != nullptr)
        *minHeight = fLimited ? fMinHeight : 0;
    if (maxHeight != nullptr)
        *maxHeight = fLimited ? fMaxHeight : unlimited;
}

void BWindow::Picture(kit::WindowPicture& out) const
{
    out.id = kit::LooperAccess::id(*this);
    out.version = fVersion;
    out.input = fInputSeen;
    out.title = fTitle.String();
    out.frame = fFrame;
    out.look = fLook;
    out.feel = fFeel;
    out.flags = fFlags;
    out.owner = fOwner;
    // The caller may pass a used picture, so old limits, and old views below, are reset first.
    out.limits = kit::SizeLimits();
    if (fLimited) {
        out.limits.set = true;
        out.limits.min_width = fMinWidth;
        out.limits.max_width = fMaxWidth;
        out.limits.min_height = fMinHeight;
        out.limits.max_height = fMaxHeight;
    }
    out.views.clear();
    for (const auto& view : fViews) {
        out.views.emplace_back();
        kit::picture_tree(*view, out.views.back());
    }
}

void BWindow::StateChanged()
{
    if (!fShown)
        return;
    // Raised before the picture is made, so the picture carries the new number: shown as 1, the
    // next change sends 2.
    fVersion++;
    kit::WindowPicture picture;
    Picture(picture);
    kit::display().window_changed(picture);
}
