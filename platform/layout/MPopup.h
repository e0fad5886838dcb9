#pragma once

#include <type_traits>

#include <MenuField.h>
#include <layout.h>

// A labelled pop-up menu field. Its menu is in radio mode and the field shows the marked
// item's label. The item labels are given in the constructor, ended by a null.
class MPopup : public MView, public BMenuField {
public:
    template <typename... Labels>
    explicit MPopup(const char* label, Labels... items) : MPopup(label, 0)
    {
        (add_label(items), ...);
    }
    explicit MPopup(const char* label, int /*no items*/);
    minimax layoutprefs() override;
    BRect layout(BRect rect) override;
    void Snapshot(kit::ViewSnapshot& out) const override;

private:
    void add_label(const char* item);
    void add_label(std::nullptr_t) { fEnded = true; }
    void add_label(long) { fEnded = true; }
    void add_label(int) { fEnded = true; }
    bool fEnded = false;
};
