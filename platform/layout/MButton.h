#pragma once

#include <Button.h>
#include <layout.h>

// A button; its message goes to target, or to the window when target is null. It owns the
// message.
class MButton : public MView, public BButton {
public:
    MButton(const char* label, BMessage* message, BHandler* target = nullptr);
    MButton(const char* label, BMessage* message, BHandler* target, const minimax& constraint);
    minimax layoutprefs() override;
    BRect layout(BRect rect) override;
    void Snapshot(kit::ViewSnapshot& out) const override;
};
