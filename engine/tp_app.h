// The application object of both programs: once its loop runs it opens the program's editor
// window, and it quits when that window, closing, asks it to.
#pragma once

#include <Application.h>

class BWindow;

// Each program defines these two: its signature, and its editor window, made and not shown.
extern const char app_signature[];
BWindow* new_editor_window();

class tp_app : public BApplication {
public:
    tp_app();
    ~tp_app() override;
    void ReadyToRun() override;
};
