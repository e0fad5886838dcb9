// A label and a pop-up menu that shows the label of its marked item. Choosing an item marks it
// (the menu is in radio mode) before the item's message reaches the window.
#pragma once

#include <memory>

#include <String.h>
#include <View.h>

class BMenu;

class BMenuField : public BView {
public:
    BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
               uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BMenuField() override;

    BMenu* Menu() const { return fMenu.get(); }
    const char* Label() const { return fLabel.String(); }
    void SetLabel(const char* label);
    void GetPreferredSize(float* width, float* height) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;

protected:
    void Picture(kit::ViewPicture& out) const override;

private:
    friend class BMenu;
    friend class BWindow;
    void MenuChanged() { StateChanged(); }
    // What a user's choice of the item at index does.
    void Choose(int32 index);

    BString fLabel;
    std::unique_ptr<BMenu> fMenu;
};
