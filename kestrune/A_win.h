// The command editor of Kestrune launched as a program: no selection, so no Preview and Run;
// closing it ends the program.
#pragma once

#include "editor_window.h"

class a_win : public editor_window {
public:
    a_win();
    ~a_win() override;
    void MessageReceived(BMessage* message) override;

private:
    const char* about_middle() const override;
    bool announces_folder_creation() const override { return true; }
};
