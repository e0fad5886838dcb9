/*
 * Shows the one-button alerts and supplies the buttons' size limits; no alert is deleted here
 * because BAlert disposes of itself once Go has its answer.
 */
#include "window_parts.h"

#include <Alert.h>

void show_alert(const char* text, const char* button)
{
    (new BAlert(nullptr, text, button, nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT))->Go();
}

minimax button_size() { return minimax(-1, -1, 1000000, 1000000, 1.0); }
