#pragma once

#include <Control.h>

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    // The default button is the one Enter presses; a window has at most one.
    virtual void MakeDefault(bool isDefault);
    bool IsDefault() const;
    void GetPreferredSize(float* width, float* height) override;

protected:
    void Picture(kit::ViewPicture& out) const override;
};
