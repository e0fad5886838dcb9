// Window position memory: a file directly in the settings directory that holds one flattened
// message with the point "winloc", the left-top corner of the window's frame. Neither call
// reports anything: without a readable position the window keeps the frame it was made with.
#pragma once

class BWindow;

void read_winloc(BWindow* window, const char* file_name);
void write_winloc(BWindow* window, const char* file_name);
