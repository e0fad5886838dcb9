// The save-as dialog: asks for the name under which the editor's text is stored as a new
// command, and adds that name to the editor's Commands menu. It is modal to the application.
#pragma once

#include <Directory.h>
#include <MWindow.h>
#include <String.h>

class BMenu;
class MButton;
class MTextControl;
class VGroup;

class s_win : public MWindow {
public:
    // command is copied at once; menu is the editor's, which outlives the dialog (the editor
    // closes its dialog before it goes).
    s_win(BString* command, BMenu* menu);
    ~s_win() override;
    void MessageReceived(BMessage* message) override;

private:
    void save();
    void set_my_settings_dir();
    void error_check(const char* label, status_t result);
    void refuse(const char* why);

    status_t status = B_OK;
    BDirectory my_settings_dir;
    VGroup* root_group;
    MTextControl* name_field;
    BString command_text;
    BString command_name;
    BMenu* commands_menu;
    MButton* save_button;
};
