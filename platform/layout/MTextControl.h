#pragma once

#include <LayoutWidget.h>
#include <TextControl.h>

extern template class kit::LayoutWidget<BTextControl, kit::MaxWidth::Unlimited>;

// A label and a one-line text field that grows in width.
class MTextControl : public kit::LayoutWidget<BTextControl, kit::MaxWidth::Unlimited> {
public:
    MTextControl(const char* label, const char* text, BMessage* message = nullptr);
    MTextControl(const char* label, const char* text, const minimax& constraint);
};
