#pragma once

#include <View.h>
#include <layout.h>

// A line drawn around one member. style picks the line (0: a plain raised line); spacing is
// the room in pixels between the line and the member. The name identifies the view.
class MBorder : public MView, public BView {
public:
    MBorder(uint32 style, uint32 spacing, const char* name, MView* member);
    minimax layoutprefs() override;
    BRect layout(BRect rect) override;
    uint32 Style() const { return fStyle; }

protected:
    void Picture(kit::ViewPicture& out) const override;

private:
    uint32 fStyle;
    float fSpacing;
    MView* fMember;
};
