#pragma once

#include <StringView.h>
#include <layout.h>

class MStringView : public MView, public BStringView {
public:
    MStringView(const char* text, alignment align = B_ALIGN_LEFT);
    MStringView(const char* text, alignment align, const minimax& constraint);
    minimax layoutprefs() override;
    BRect layout(BRect rect) override;
    void Snapshot(kit::ViewSnapshot& out) const override;
};
