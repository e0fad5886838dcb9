#pragma once

#include <type_traits>

#include <LayoutWidget.h>
#include <MenuField.h>

extern template class kit::LayoutWidget<BMenuField, kit::MaxWidth::Unlimited>;

// A labelled pop-up menu field. Its menu is in radio mode and the field shows the marked
// item's label. The item labels are given in the constructor, ended by a null.
class MPopup : public kit::LayoutWidget<BMenuField, kit::MaxWidth::Unlimited> {
public:
    template <typename... Labels>
    explicit MPopup(const char* label, Labels... items) : MPopup(label, 0)
    {
        (add_label(items), ...);
    }
    explicit MPopup(const char* label, int /*no items*/);

private:
    void add_label(const char* item);
    void add_label(std::nullptr_t) { fEnded = true; }
    void add_label(long) { fEnded = true; }
    void add_label(int) { fEnded = true; }
    bool fEnded = false;
};
