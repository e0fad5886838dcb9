// Reports a failed platform call on standard output: the label as given, then, when the status
// is one of the first `known` codes of the table, its symbolic name, a blank and a line break.
// An unknown status adds nothing, so the next output continues the line.
#pragma once

#include <SupportDefs.h>

void report_status(const char* label, status_t status, int known);

// The add-on entries know all fifteen codes; the windows know the first twelve.
inline void error_check(const char* label, status_t status) { report_status(label, status, 15); }
inline void window_error_check(const char* label, status_t status)
{
    report_status(label, status, 12);
}
