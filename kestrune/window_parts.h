// What Kestrune's alerts and windows have in common: every alert has no title and one button
// and is answered before the calling thread goes on; every button has the same size constraint.
#pragma once

#include <layout.h>

// Shows the alert and waits until the user has pressed its button.
void show_alert(const char* text, const char* button);

minimax button_size();
