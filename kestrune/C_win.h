// The command editor opened from the add-on's "Edit…": it can preview and run the text being
// edited on the selection of the call that opened it.
#pragma once

#include "editor_window.h"

class c_win : public editor_window {
public:
    // The four selection variables are borrowed: the add-on keeps them alive until this
    // window's thread has ended.
    c_win(BString* file_name_list, BString* file_path_list, BString* folder_name,
          BString* folder_path);
    ~c_win() override;
    void MessageReceived(BMessage* message) override;

private:
    const char* about_middle() const override;
    bool announces_folder_creation() const override { return false; }
    void insert_variables();
    void preview();
    void run();
    // Takes the field's text; false (after a beep) when it is empty.
    bool take_text();

    BString* file_name_list;
    BString* file_path_list;
    BString* folder_name;
    BString* folder_path;
};
