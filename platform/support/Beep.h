#pragma once

#include <SupportDefs.h>

// A short system sound, through the display.
status_t beep();
