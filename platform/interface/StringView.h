// A line of static text.
#pragma once

#include <String.h>
#include <View.h>

// Keeps its own text and alignment beside BView's frame, and overrides Picture, through which a
// window collects what the display shows. Text() points into fText, so don't keep that pointer
// across SetText.
class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void SetText(const char* text);
    const char* Text() const { return fText.String(); }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return fAlignment; }
    void GetPreferredSize(float* width, float* height) override;

protected:
    void Picture(kit::ViewPicture& out) const override;

private:
    BString fText;
    alignment fAlignment = B_ALIGN_LEFT;
};
