// A label and a one-line text field.
#pragma once

#include <Control.h>

#include <memory>

namespace kit {
class TextBody;
class TextControlAccess;
} // namespace kit

class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    virtual void SetText(const char* text);
    const char* Text() const;
    void GetPreferredSize(float* width, float* height) override;

protected:
    void Picture(kit::ViewPicture& out) const override;

private:
    friend class kit::TextControlAccess; // typing (PictureAccess.h)
    // Never changed once set, so that the pictures of the window share it instead of copying a
    // long text each time the window changes (null: no text).
    std::shared_ptr<const kit::TextBody> fText;
};
