// The invoker and the simple controls: button, text field, string view.
#include <Button.h>
#include <Invoker.h>
#include <Looper.h>
#include <StringView.h>
#include <TextControl.h>
#include <Window.h>

#include <cstring>

#include "Display.h"
#include "PictureAccess.h"

namespace {
const kit::Metrics& metrics() { return kit::display().metrics(); }
} // namespace

// Takes ownership of message. A null target with a looper given makes the looper itself the
// target, which works because a looper is a handler too.
BInvoker::BInvoker(BMessage* message, const BHandler* target, const BLooper* looper)
    : fMessage(message), fTarget(const_cast<BHandler*>(target))
{
    if (fTarget == nullptr && looper != nullptr)
        fTarget = const_cast<BLooper*>(looper);
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
    // Deletes the previous message. After a null one, Command() answers 0 and Invoke fails unless
    // it is given a message.
    fMessage.reset(message);
    return B_OK;
}

status_t BInvoker::SetTarget(const BHandler* target, const BLooper* looper)
{
    fTarget = const_cast<BHandler*>(target);
    if (fTarget == nullptr && looper != nullptr)
        fTarget = const_cast<BLooper*>(looper);
    return B_OK;
}

status_t BInvoker::Invoke(BMessage* message) { return InvokeOn(nullptr, message); }

status_t BInvoker::InvokeOn(BLooper* fallback, BMessage* message)
{
    // A message given for this call wins over the stored one, which stays as it is; with neither
    // there is nothing to send.
    const BMessage* toSend = message != nullptr ? message : fMessage.get();
    if (toSend == nullptr)
        return B_BAD_VALUE;
    // The fallback counts only when there is no target. A target that belongs to no looper gives
    // null here and ends in B_BAD_VALUE, not in a post to the fallback.
    BLooper* looper = fTarget != nullptr ? fTarget->Looper() : fallback;
    if (looper == nullptr)
        return B_BAD_VALUE;
    return looper->PostMessage(toSend);
}

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr), fLabel(label)
{
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label)
{
    fLabel = label;
    StateChanged();
}

void BControl::SetEnabled(bool enabled)
{
    // An unchanged value returns early, so no new window picture is built for it.
    if (fEnabled == enabled)
        return;
    fEnabled = enabled;
    StateChanged();
}

status_t BControl::Invoke(BMessage* message) { return InvokeOn(Window(), message); }

void BControl::Picture(kit::ViewPicture& out) const
{
    BView::Picture(out);
    out.label = fLabel.String();
    out.enabled = fEnabled;
}

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() = default;

void BButton::MakeDefault(bool isDefault)
{
    // The window holds the default button, so before the button is attached this call has no
    // effect and is not remembered.
    BWindow* window = Window();
    if (window == nullptr)
        return;
    // Giving up the role clears it only if this button holds it; otherwise MakeDefault(false) on
    // one button would take the default away from another.
    if (isDefault)
        window->SetDefaultButton(this);
    else if (window->DefaultButton() == this)
        window->SetDefaultButton(nullptr);
}

bool BButton::IsDefault() const { return Window() != nullptr && Window()->DefaultButton() == this; }

void BButton::GetPreferredSize(float* width, float* height)
{
    const kit::Metrics& m = metrics();
    if (width != nullptr)
        *width = m.text_width(Label()) + m.button_padding;
    if (height != nullptr)
        *height = m.button_height;
}

void BButton::Picture(kit::ViewPicture& out) const
{
    BControl::Picture(out);
    out.kind = kit::ViewKind::Button;
    out.is_default = IsDefault();
}

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fText(kit::SharedText(text).body())
{
}

BTextControl::~BTextControl() = default;

void BTextControl::SetText(const char* text)
{
    if (text == nullptr)
        text = "";
    kit::SharedText now(fText);
    size_t length = strlen(text);
    if (now.size() == length && now.str().compare(0, length, text, length) == 0)
        return;
    fText = kit::SharedText(std::string(text, length)).body();
    StateChanged();
}

const char* BTextControl::Text() const { return kit::SharedText(fText).c_str(); }

void kit::TextControlAccess::take_typed(BTextControl& field, const SharedText& text)
{
    if (text.body() == field.fText)
        return;
    field.fText = text.body();
    field.StateChanged();
}

void BTextControl::GetPreferredSize(float* width, float* height)
{
    const kit::Metrics& m = metrics();
    // An empty label takes no gap either: with a label width of 40, a gap of 8 and field_min_text
    // of 100 the width is 148, without a label 100.
    float label = *Label() != '\0' ? m.text_width(Label()) + m.label_gap : 0;
    if (width != nullptr)
        *width = label + m.field_min_text;
    if (height != nullptr)
        *height = m.field_height;
}

void BTextControl::Picture(kit::ViewPicture& out) const
{
    BControl::Picture(out);
    out.kind = kit::ViewKind::TextField;
    out.text = kit::SharedText(fText);
}

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text)
{
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text)
{
    if (fText == text)
        return;
    fText = text;
    StateChanged();
}

void BStringView::SetAlignment(alignment flag)
{
    fAlignment = flag;
    StateChanged();
}

void BStringView::GetPreferredSize(float* width, float* height)
{
    const kit::Metrics& m = metrics();
    // Either pointer may be null when the caller wants just one dimension.
    if (width != nullptr)
        *width = m.text_width(Text());
    if (height != nullptr)
        *height = m.line_height;
}

void BStringView::Picture(kit::ViewPicture& out) const
{
    BView::Picture(out);
    out.kind = kit::ViewKind::StringView;
    out.text = fText.String();
    out.align = fAlignment;
}
