// The command editor window, the part both variants share: a pop-up of the stored commands
// ("New", a separator, one item per command file), a field with the command text and a row of
// buttons. c_win (opened from the add-on, with a selection) and a_win (the program's window)
// add what differs.
#pragma once

#include <Directory.h>
#include <MWindow.h>
#include <Messenger.h>
#include <String.h>

class BMenu;
class MButton;
class MPopup;
class MTextControl;
class VGroup;

class editor_window : public MWindow {
public:
    ~editor_window() override;
    void MessageReceived(BMessage* message) override;

protected:
    // with_selection: the variant opened from the add-on, with Preview and Run.
    editor_window(BRect frame, bool with_selection);

    // The constructor's last steps, once the variant's own members exist.
    void finish_construction();
    // What the variant's About text holds between the credits and the contact lines.
    virtual const char* about_middle() const = 0;
    // Whether locating the folder prints the creation's diagnostic.
    virtual bool announces_folder_creation() const = 0;

    void error_check(const char* label, status_t result);
    const char* command_text() const;

    status_t status = B_OK;
    BDirectory my_settings_dir;
    VGroup* root_group;
    MTextControl* command_field;
    MPopup* commands_popup;
    MButton* run_button = nullptr;
    BMenu* commands_menu = nullptr;
    BString command;

private:
    void set_my_settings_dir();
    void load();
    void get_command(const char* command_name);
    void save();
    void remove_marked();
    void about();
    void mark_new();
    // The save-as dialog, if one is open; it closes when this window goes.
    BMessenger fDialog;
};
