// A view that the user works with and that reports through its message.
#pragma once

#include <Invoker.h>
#include <String.h>
#include <View.h>

class BControl : public BView, public BInvoker {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.String(); }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    // Sends with the control's own window as the fallback looper, so a control without a target
    // still reports to the window it sits in.
    status_t Invoke(BMessage* message = nullptr) override;

protected:
    void Picture(kit::ViewPicture& out) const override;

private:
    BString fLabel;
    bool fEnabled = true;
};
