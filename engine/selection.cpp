#include "selection.h"

#include <Beep.h>
#include <Path.h>

#include "quoting.h"
#include "status_diagnostics.h"

namespace {

bool fail(const char* label, status_t status)
{
    error_check(label, status);
    beep();
    return false;
}

} // namespace

BString* selection_vars::file_name_list()
{
    make_lists();
    return &fFileNameList;
}

BString* selection_vars::file_path_list()
{
    make_lists();
    return &fFilePathList;
}

void selection_vars::make_lists()
{
    if (!fListsMade)
        entries.finish(&fFileNameList, &fFilePathList);
    fListsMade = true;
}

bool get_selection(entry_ref dir_ref, BMessage* message, selection_vars* vars)
{
    status_t status;
    BEntry entry_of_folder;
    if ((status = entry_of_folder.SetTo(&dir_ref, false)) != B_OK)
        return fail("entry_of_folder.SetTo(&dir_ref)", status);
    BPath path_of_folder;
    if ((status = path_of_folder.SetTo(&entry_of_folder)) != B_OK)
        return fail("path_of_folder.SetTo(&entry_of_folder)", status);

    selection_lists& lists = vars->entries;
    type_code type;
    int32 count = 0;
    if (message != nullptr && message->GetInfo("refs", &type, &count) == B_OK)
        lists.reserve(static_cast<size_t>(count));
    // One entry and one path for all references: each is set anew, in the room of the last.
    entry_ref ref;
    BEntry filepath_entry;
    BPath filepath_path;
    while (message != nullptr && message->FindRef("refs", &ref) == B_OK) {
        if ((status = filepath_entry.SetTo(&ref, false)) != B_OK)
            return fail("filepath_entry.SetTo(&dir_ref)", status);
        if ((status = filepath_path.SetTo(&filepath_entry)) != B_OK)
            return fail("filepath_path.SetTo(&filepath_entry)", status);
        lists.add(ref.name, filepath_path.Path());
        message->RemoveData("refs", 0);
    }

    vars->folder_name = path_of_folder.Leaf();
    vars->folder_path = path_of_folder.Path();
    makeFolderSafe(&vars->folder_name);
    makeFolderSafe(&vars->folder_path);
    return true;
}
