#include "tp_app.h"

#include <Window.h>

tp_app::tp_app() : BApplication(app_signature) {}

tp_app::~tp_app() = default;

void tp_app::ReadyToRun()
{
    // The window disposes of itself when it is closed.
    new_editor_window()->Show();
}
