#include "command_line.h"

#include <Beep.h>
#include <Path.h>
#include <Shell.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "status_diagnostics.h"

void makeFolderSafe(BString* item)
{
    std::string_view text = item->View();
    std::string quoted;
    quoted.reserve(text.size() + text.size() / 8 + 2);
    quoted += '"';
    for (char c : text) {
        if (c == '"' || c == '$' || c == '`' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    item->Adopt(std::move(quoted));
}

void str_replace(BString* text, const char* placeholder, const char* value)
{
    if (placeholder == nullptr || *placeholder == '\0')
        return;
    std::string_view source = text->View();
    std::string_view pattern(placeholder);
    size_t found = source.find(pattern);
    if (found == std::string_view::npos)
        return;
    std::string_view insert = value != nullptr ? std::string_view(value) : std::string_view();
    std::string result;
    result.reserve(source.size() + insert.size());
    size_t from = 0;
    while (found != std::string_view::npos) {
        result.append(source.substr(from, found - from));
        result.append(insert);
        from = found + pattern.size();
        found = source.find(pattern, from);
    }
    result.append(source.substr(from));
    text->Adopt(std::move(result));
}

namespace {

bool fail(const char* label, status_t status)
{
    error_check(label, status);
    beep();
    return false;
}

} // namespace

bool get_selection(entry_ref dir_ref, BMessage* message, selection_vars* vars)
{
    status_t status;
    BEntry entry_of_folder;
    if ((status = entry_of_folder.SetTo(&dir_ref, false)) != B_OK)
        return fail("entry_of_folder.SetTo(&dir_ref)", status);
    BPath path_of_folder;
    if ((status = path_of_folder.SetTo(&entry_of_folder)) != B_OK)
        return fail("path_of_folder.SetTo(&entry_of_folder)", status);

    bool first = true;
    entry_ref ref;
    while (message != nullptr && message->FindRef("refs", &ref) == B_OK) {
        BEntry filepath_entry;
        if ((status = filepath_entry.SetTo(&ref, false)) != B_OK)
            return fail("filepath_entry.SetTo(&dir_ref)", status);
        BPath filepath_path;
        if ((status = filepath_path.SetTo(&filepath_entry)) != B_OK)
            return fail("filepath_path.SetTo(&filepath_entry)", status);
        BString file_name(ref.name);
        BString file_path(filepath_path.Path());
        makeFolderSafe(&file_name);
        makeFolderSafe(&file_path);
        if (!first) {
            vars->file_name_list += ' ';
            vars->file_path_list += ' ';
        }
        vars->file_name_list += file_name;
        vars->file_path_list += file_path;
        first = false;
        message->RemoveData("refs", 0);
    }

    vars->folder_name = path_of_folder.Leaf();
    vars->folder_path = path_of_folder.Path();
    makeFolderSafe(&vars->folder_name);
    makeFolderSafe(&vars->folder_path);
    return true;
}

void insert_variables(BString* command, const BString& file_name_list,
                      const BString& file_path_list, const BString& folder_name,
                      const BString& folder_path)
{
    str_replace(command, "$$$filenamelist$$$", file_name_list.String());
    str_replace(command, "$$$filepathlist$$$", file_path_list.String());
    str_replace(command, "$$$foldername$$$", folder_name.String());
    str_replace(command, "$$$folderpath$$$", folder_path.String());
}

void hand_to_shell(const BString& line)
{
    // What this process has written so far comes before what the command writes.
    fflush(stdout);
    run_shell_line(line.String());
}

void expand_and_run(BString command, const selection_vars& vars)
{
    insert_variables(&command, vars);
    hand_to_shell(command);
}
