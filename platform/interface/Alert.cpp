#include <Alert.h>

#include "Display.h"
#include "PictureAccess.h"

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : fTitle(title), fText(text), fWidth(width), fType(type)
{
    for (const char* label : {button0, button1, button2}) {
        // The first null label ends the list, so a later one is ignored.
        if (label == nullptr)
            break;
        fButtons[fButtonCount++] = label;
    }
}

BAlert::~BAlert() = default;

int32 BAlert::Go()
{
    kit::AlertRequest request;
    request.title = fTitle.String();
    request.text = fText.String();
    request.type = fType;
    for (int32 i = 0; i < fButtonCount; i++)
        request.buttons.emplace_back(fButtons[i].String());
    // Escape dismisses an alert that offers nothing else to choose.
    request.escape = fButtonCount == 1 ? 0 : -1;
    request.window = kit::window_of_current_thread();
    int32 answer = kit::display().run_alert(request);
    delete this;
    return answer;
}
