// Menus, their items, pop-up menus and menu fields.
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Display.h"
#include "LoopState.h"

// The item owns message and starts without a target, so BMenuField::Choose sends it to the field's
// window until SetTarget names another receiver.
BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr), fLabel(label), fShortcut(shortcut), fModifiers(modifiers)
{
}

BMenuItem::~BMenuItem() = default;

void BMenuItem::SetLabel(const char* label)
{
    fLabel = label;
    if (fMenu != nullptr)
        fMenu->ItemsChanged();
}

void BMenuItem::SetMarked(bool mark)
{
    if (fMarked == mark)
        return;
    // The mark is set before the menu is told, and ItemMarked then clears the others, so the
    // picture built by ItemsChanged shows the final state. Unmarking clears just this item, which
    // can leave a radio menu with no mark.
    fMarked = mark;
    if (fMenu != nullptr) {
        if (mark)
            fMenu->ItemMarked(this);
        fMenu->ItemsChanged();
    }
}

void BMenuItem::SetEnabled(bool enabled)
{
    if (fEnabled == enabled)
        return;
    fEnabled = enabled;
    if (fMenu != nullptr)
        fMenu->ItemsChanged();
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers != nullptr)
        *modifiers = fModifiers;
    return fShortcut;
}

// Disabled from the start, so Choose and Go refuse it on both tests; the item has no menu yet, so
// nothing is reported.
BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr) { SetEnabled(false); }

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(), name, B_FOLLOW_NONE, 0), fLayout(layout)
{
}

BMenu::~BMenu()
{
    for (BMenuItem* item : fItems)
        delete item;
}

bool BMenu::AddItem(BMenuItem* item) { return AddItem(item, CountItems()); }

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    // An item can be in one menu at a time. With three items the valid indexes are 0 to 3, where 3
    // appends. On false the caller still owns the item.
    if (item == nullptr || item->fMenu != nullptr || index < 0 || index > CountItems())
        return false;
    fItems.insert(fItems.begin() + index, item);
    item->fMenu = this;
    // An item that arrives marked takes the mark over from the others if the menu is in radio
    // mode.
    if (item->IsMarked())
        ItemMarked(item);
    ItemsChanged();
    return true;
}

bool BMenu::AddSeparatorItem() { return AddItem(new BSeparatorItem); }

bool BMenu::RemoveItem(BMenuItem* item)
{
    int32 index = IndexOf(item);
    return index >= 0 && RemoveItem(index) != nullptr;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    BMenuItem* item = fItems[static_cast<size_t>(index)];
    fItems.erase(fItems.begin() + index);
    // Clearing the back pointer lets the item join another menu and stops its setters from
    // reporting to this one. The caller must delete it or add it again.
    item->fMenu = nullptr;
    ItemsChanged();
    return item;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[static_cast<size_t>(index)];
}

int32 BMenu::IndexOf(const BMenuItem* item) const
{
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

BMenuItem* BMenu::FindItem(const char* label) const
{
    if (label == nullptr)
        return nullptr;
    for (BMenuItem* item : fItems) {
        // Separators are passed over, so a search for an empty label does not find one. The match
        // is exact, including case.
        if (!item->IsSeparator() && strcmp(item->Label(), label) == 0)
            return item;
    }
    return nullptr;
}

BMenuItem* BMenu::FindMarked() const
{
    for (BMenuItem* item : fItems) {
        if (item->IsMarked())
            return item;
    }
    return nullptr;
}

void BMenu::SetRadioMode(bool on)
{
    fRadioMode = on;
    if (on) {
        // Several items may have been marked before radio mode came on; the first in list order
        // keeps its mark. Marks at 1 and 3 leave just the one at 1.
        if (BMenuItem* marked = FindMarked())
            ItemMarked(marked);
    }
    ItemsChanged();
}

void BMenu::SetLabelFromMarked(bool on)
{
    fLabelFromMarked = on;
    // Showing the marked item's label needs a single mark, so this turns radio mode on. Turning it
    // off again leaves radio mode as it is.
    if (on)
        SetRadioMode(true);
    ItemsChanged();
}

BWindow* BMenu::MenuWindow() const { return fField != nullptr ? fField->Window() : nullptr; }

void BMenu::ItemMarked(BMenuItem* item)
{
    if (!fRadioMode)
        return;
    for (BMenuItem* other : fItems) {
        // Writes the field directly: SetMarked would report a change, and so build a window
        // picture, for each item that loses its mark.
        if (other != item)
            other->fMarked = false;
    }
}

void BMenu::ItemsChanged()
{
    // A menu reaches the window's picture through its field, so without one there is nothing to
    // report to.
    if (fField != nullptr)
        fField->MenuChanged();
}

void BMenu::Picture(kit::ViewPicture& out) const
{
    BView::Picture(out);
    out.items.clear();
    out.items.reserve(fItems.size());
    for (const BMenuItem* item : fItems)
        out.items.push_back(
            {item->Label(), item->IsSeparator(), item->IsMarked(), item->IsEnabled()});
}

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout)
{
    SetRadioMode(radioMode);
    // Runs last and can override the line before: radioMode false with labelFromMarked true still
    // ends in radio mode.
    SetLabelFromMarked(labelFromMarked);
    // A pop-up menu is made to be shown: the display may get ready while it is filled.
    kit::display().prepare();
}

BPopUpMenu::~BPopUpMenu() = default;

BMenuItem* BPopUpMenu::Go(BPoint where, bool deliversMessage, bool /*openAnyway*/, bool async)
{
    if (async)
        return nullptr;
    kit::MenuRequest request;
    request.name = Name();
    request.where = where;
    kit::ViewPicture picture;
    Picture(picture);
    request.items = std::move(picture.items);
    int32 chosen = kit::display().run_menu(request);
    BMenuItem* item = ItemAt(chosen);
    if (item == nullptr || item->IsSeparator() || !item->IsEnabled())
        return nullptr;
    if (IsRadioMode())
        item->SetMarked(true);
    if (deliversMessage)
        item->Invoke();
    return item;
}

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
                       uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fLabel(label), fMenu(menu)
{
    // The field owns the menu, and this back pointer lets changes to items reach the window
    // through the field.
    if (fMenu != nullptr)
        fMenu->fField = this;
}

BMenuField::~BMenuField()
{
    if (fMenu != nullptr)
        fMenu->fField = nullptr;
}

void BMenuField::SetLabel(const char* label)
{
    fLabel = label;
    StateChanged();
}

void BMenuField::AttachedToWindow()
{
    // The menu is not a child view, so BView::SetWindow does not reach it when it walks the
    // children; its looper is set here and cleared on detaching.
    if (fMenu != nullptr)
        fMenu->SetMenuLooper(Window());
}

void BMenuField::DetachedFromWindow()
{
    // Passes null explicitly because Window() still answers the old window while this hook runs.
    if (fMenu != nullptr)
        fMenu->SetMenuLooper(nullptr);
}

void BMenuField::Choose(int32 index)
{
    BMenuItem* item = fMenu != nullptr ? fMenu->ItemAt(index) : nullptr;
    if (item == nullptr || item->IsSeparator() || !item->IsEnabled())
        return;
    // The mark comes first: the item's message finds it already marked.
    if (fMenu->IsRadioMode())
        item->SetMarked(true);
    item->InvokeOn(Window());
}

void BMenuField::GetPreferredSize(float* width, float* height)
{
    const kit::Metrics& m = kit::display().metrics();
    float widest = 0;
    for (int32 i = 0; fMenu != nullptr && i < fMenu->CountItems(); i++)
        widest = std::max(widest, m.text_width(fMenu->ItemAt(i)->Label()));
    // A very long item would make the field, and its window, wider than the screen: the field
    // takes at most half the screen for it and shows a longer label cut.
    if (m.screen_width > 0)
        widest = std::min(widest, std::floor(m.screen_width / 2));
    float label = fLabel.Length() != 0 ? m.text_width(fLabel.String()) + m.label_gap : 0;
    if (width != nullptr)
        *width = label + widest + m.button_padding;
    if (height != nullptr)
        *height = m.field_height;
}

void BMenuField::Picture(kit::ViewPicture& out) const
{
    BView::Picture(out);
    out.kind = kit::ViewKind::MenuField;
    out.label = fLabel.String();
    if (fMenu != nullptr) {
        kit::ViewPicture menu;
        fMenu->Picture(menu);
        out.items = std::move(menu.items);
        const BMenuItem* marked = fMenu->FindMarked();
        if (fMenu->IsLabelFromMarked())
            out.text = marked != nullptr ? marked->Label() : "";
        else
            out.text = fMenu->Name();
    }
}
