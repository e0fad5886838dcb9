#pragma once

#include <Button.h>
#include <LayoutWidget.h>

extern template class kit::LayoutWidget<BButton, kit::MaxWidth::Preferred>;

// A button; its message goes to target, or to the window when target is null. It owns the
// message.
class MButton : public kit::LayoutWidget<BButton, kit::MaxWidth::Preferred> {
public:
    MButton(const char* label, BMessage* message, BHandler* target = nullptr);
    MButton(const char* label, BMessage* message, BHandler* target, const minimax& constraint);
};
