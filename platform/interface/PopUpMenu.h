// A menu that pops up on its own at a point of the screen.
#pragma once

#include <Menu.h>
#include <Point.h>

class BPopUpMenu : public BMenu {
public:
    BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
               menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BPopUpMenu() override;

    // Shows the menu with its left-top corner at where (screen coordinates) and blocks until
    // the user chooses an item (answered) or dismisses the menu (null). deliversMessage posts
    // the chosen item's message as well; the asynchronous form is not supported and answers
    // null at once.
    BMenuItem* Go(BPoint where, bool deliversMessage = false, bool openAnyway = false,
                  bool async = false);
};
