#pragma once

#include <TextControl.h>
#include <layout.h>

// A label and a one-line text field that grows in width.
class MTextControl : public MView, public BTextControl {
public:
    MTextControl(const char* label, const char* text, BMessage* message = nullptr);
    MTextControl(const char* label, const char* text, const minimax& constraint);
    minimax layoutprefs() override;
    BRect layout(BRect rect) override;
    void Snapshot(kit::ViewSnapshot& out) const override;
};
