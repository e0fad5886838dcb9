/*
 * Gives a line of text the layout interface, its width growing no further than preferred and its
 * alignment left by default.
 */
#pragma once

#include <LayoutWidget.h>
#include <StringView.h>

extern template class kit::LayoutWidget<BStringView, kit::MaxWidth::Preferred>;

class MStringView : public kit::LayoutWidget<BStringView, kit::MaxWidth::Preferred> {
public:
    MStringView(const char* text, alignment align = B_ALIGN_LEFT);
    MStringView(const char* text, alignment align, const minimax& constraint);
};
