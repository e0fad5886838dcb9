// A label and a one-line text field.
#pragma once

#include <Control.h>

#include <memory>
#include <string>

class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    virtual void SetText(const char* text);
    const char* Text() const { return fText->c_str(); }
    void GetPreferredSize(float* width, float* height) override;

protected:
    void Snapshot(kit::ViewSnapshot& out) const override;

private:
    // Never changed once set, so that the pictures of the window share it instead of copying a
    // long text each time the window changes.
    std::shared_ptr<const std::string> fText;
};
