// A box with a text and up to three buttons. Go shows it, blocks the calling thread until the
// user presses a button, deletes the alert and answers the button's index.
#pragma once

#include <String.h>

enum button_width {
    B_WIDTH_AS_USUAL,
    B_WIDTH_FROM_WIDEST,
    B_WIDTH_FROM_LABEL,
};

enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

class BAlert {
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    ~BAlert();
    BAlert(const BAlert&) = delete;
    BAlert& operator=(const BAlert&) = delete;

    int32 Go();

private:
    BString fTitle;
    BString fText;
    BString fButtons[3];
    int32 fButtonCount = 0;
    button_width fWidth;
    alert_type fType;
};
