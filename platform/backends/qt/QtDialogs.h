// The alert box and the pop-up menu of the desktop. Each answers once through its callback
// (the index of the button or item, -1 when a menu is dismissed) and then deletes itself.
#pragma once

#include <QFrame>
#include <QMenu>

#include <functional>

#include "Display.h"

namespace kit::qt {

class AlertBox : public QFrame {
public:
    // Shown at once, modal to the application: no window of it takes input meanwhile. owner,
    // when there is one, is the window the alert belongs to.
    AlertBox(const AlertRequest& request, QWidget* owner, std::function<void(int32)> answered);

    // Answers with the button of that index.
    void press(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(int32)> fAnswered;
    int fButtons = 0;
    int fEscape = -1; // the button Escape presses
    bool fDone = false;
};

class PopUpMenu : public QMenu {
public:
    PopUpMenu(const MenuRequest& request, std::function<void(int32)> answered);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(int32 index);
    std::function<void(int32)> fAnswered;
    bool fDone = false;
};

} // namespace kit::qt
