#include "command_attribute.h"

#include <Message.h>
#include <Path.h>
#include <TypeConstants.h>
#include <image.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tp_app.h"

extern "C" void process_refs(entry_ref dir_ref, BMessage* message, void* reserved);

const char kCommandAttribute[] = "sv:command";

namespace {

bool holds(const image_info& info, const void* address)
{
    auto* start = static_cast<const char*>(info.text);
    auto* at = static_cast<const char*>(address);
    return at >= start && at < start + info.text_size;
}

} // namespace

void find_own_file(BNode* node, entry_ref* ref)
{
    node->Unset();
    *ref = entry_ref();
    // The image whose code is running right now, found by the address of its entry point: with
    // several copies loaded at once, each must run its own command, not the first copy's.
    const void* self = reinterpret_cast<const void*>(&process_refs);
    int32 cookie = 0;
    image_info info;
    while (get_next_image_info(0, &cookie, &info) == B_OK) {
        if (info.type != B_ADD_ON_IMAGE || !holds(info, self))
            continue;
        node->SetTo(info.name);
        char signature[512] = {};
        ssize_t read =
            node->ReadAttr("BEOS:APP_SIG", B_STRING_TYPE, 0, signature, sizeof(signature));
        // The program's own signature, its NUL included.
        size_t expected = strlen(app_signature) + 1;
        bool matches = read == static_cast<ssize_t>(expected) &&
                       memcmp(signature, app_signature, expected) == 0;
        if (!matches)
            node->Unset();
        else
            get_ref_for_path(info.name, ref);
        return;
    }
}

status_t read_command(const BNode& node, BString* command,
                      void (*report)(const char* label, status_t status))
{
    attr_info info;
    status_t status = node.GetAttrInfo(kCommandAttribute, &info);
    if (status != B_OK) {
        report("my_app_node.GetAttrInfo()", status);
        return status;
    }
    // One read takes the whole value, with a byte to spare: a value that grew since its size
    // was asked for fills the buffer, and is read again into a larger one. A value that
    // changes while it is read is read again by the node itself.
    // (An attribute value holds 64 KiB at most, so the buffer grows a few times at most.)
    int32 room = static_cast<int32>(std::clamp<off_t>(info.size, 0, INT32_MAX - 1)) + 1;
    for (;;) {
        BString text;
        char* buffer = text.LockBuffer(room);
        ssize_t read = node.ReadAttr(kCommandAttribute, info.type, 0, buffer, room);
        // A string ends at its first NUL.
        text.UnlockBuffer(read > 0 ? static_cast<int32>(strnlen(buffer, static_cast<size_t>(read)))
                                   : 0);
        if (read < 0) {
            report("my_app_node.ReadAttr()", static_cast<status_t>(read));
            return static_cast<status_t>(read);
        }
        if (read < room || room == INT32_MAX) {
            *command = std::move(text);
            return B_OK;
        }
        room = room > INT32_MAX / 2 ? INT32_MAX : room * 2;
    }
}

ssize_t write_command(BNode* node, const entry_ref& file, const BString& command)
{
    // A file that is gone leaves the node unset, and the write then fails: never a save
    // reported as done on a file that nobody sees any more.
    node->SetTo(&file);
    return node->WriteAttr(kCommandAttribute, B_STRING_TYPE, 0, command.String(),
                           static_cast<size_t>(command.Length()));
}

void explain_attribute_failure(const entry_ref& file, status_t status)
{
    if (status != B_UNSUPPORTED)
        return;
    BPath path(&file);
    fprintf(stderr,
            "Solvane: %s is on a file system that keeps no extended attributes, where Solvane "
            "keeps its command; copy it to another file system to give it one.\n",
            path.Path() != nullptr ? path.Path()
            : file.name != nullptr ? file.name
                                   : "");
}
