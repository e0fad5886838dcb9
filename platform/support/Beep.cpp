/*
 * Passes the call to the display and then answers B_OK.
 */
#include <Beep.h>

#include "Display.h"

status_t beep()
{
    kit::display().beep();
    return B_OK;
}
