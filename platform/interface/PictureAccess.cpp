#include "PictureAccess.h"

namespace kit {

void picture_tree(const BView& view, ViewPicture& out)
{
    ViewAccess::picture(view, out);
    out.children.clear();
    out.children.resize(static_cast<size_t>(view.CountChildren()));
    for (int32 i = 0; i < view.CountChildren(); i++)
        picture_tree(*view.ChildAt(i), out.children[static_cast<size_t>(i)]);
}

BView* find_serial(BView* root, uint64 serial)
{
    if (ViewAccess::serial(*root) == serial)
        return root;
    for (int32 i = 0; i < root->CountChildren(); i++) {
        if (BView* found = find_serial(root->ChildAt(i), serial))
            return found;
    }
    return nullptr;
}

} // namespace kit
