// A list of menu items. It owns them; RemoveItem gives an item back to the caller.
#pragma once

#include <memory>
#include <vector>

#include <View.h>

class BMenuField;
class BMenuItem;

class BMenu : public BView {
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BMenu() override;

    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    bool AddSeparatorItem();
    bool RemoveItem(BMenuItem* item);
    BMenuItem* RemoveItem(int32 index);
    BMenuItem* ItemAt(int32 index) const;
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    int32 IndexOf(const BMenuItem* item) const;
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindMarked() const;

    virtual void SetRadioMode(bool on);
    bool IsRadioMode() const { return fRadioMode; }
    virtual void SetLabelFromMarked(bool on);
    bool IsLabelFromMarked() const { return fLabelFromMarked; }
    menu_layout Layout() const { return fLayout; }

    // The menu field that shows this menu, if any; its window is the menu's window.
    BMenuField* Field() const { return fField; }
    BWindow* MenuWindow() const;

protected:
    void Picture(kit::ViewPicture& out) const override;

private:
    friend class BMenuItem;
    friend class BMenuField;
    void ItemMarked(BMenuItem* item);
    void ItemsChanged();
    void SetMenuLooper(BLooper* looper) { SetLooper(looper); }

    std::vector<BMenuItem*> fItems; // owned; raw because RemoveItem hands them out
    menu_layout fLayout;
    bool fRadioMode = false;
    bool fLabelFromMarked = false;
    BMenuField* fField = nullptr;
};
