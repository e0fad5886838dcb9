// An entry of a menu. The menu owns its items; an item owns its message.
#pragma once

#include <Invoker.h>
#include <String.h>

class BMenu;

class BMenuItem : public BInvoker {
public:
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    ~BMenuItem() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.String(); }
    // In a radio-mode menu marking an item unmarks every other.
    virtual void SetMarked(bool mark);
    bool IsMarked() const { return fMarked; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    char Shortcut(uint32* modifiers = nullptr) const;
    BMenu* Menu() const { return fMenu; }
    virtual bool IsSeparator() const { return false; }

private:
    friend class BMenu;
    friend class BMenuField; // invokes its items on its window
    BString fLabel;
    char fShortcut;
    uint32 fModifiers;
    bool fMarked = false;
    bool fEnabled = true;
    BMenu* fMenu = nullptr;
};

class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem();
    bool IsSeparator() const override { return true; }
};
