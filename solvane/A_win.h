// Solvane's editor window: one field with the command stored on the launched file, About and
// Save. Save stores the command and closes the window; closing it ends the program.
#pragma once

#include <MWindow.h>
#include <Node.h>
#include <Roster.h>
#include <String.h>

class MTextControl;
class VGroup;

class a_win : public MWindow {
public:
    a_win();
    ~a_win() override;
    void MessageReceived(BMessage* message) override;

private:
    void get_command();
    void save();

    VGroup* root_group;
    MTextControl* text_field;
    app_info my_app_info;
    BNode my_app_node;
    BString command;
};
