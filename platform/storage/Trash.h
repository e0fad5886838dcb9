// The user's trash, kept as the freedesktop trash format lays it out, so that the desktop's
// trash shows what is put there and can put it back: an entry waits in TRASH/files under a
// name of its own, and TRASH/info/NAME.trashinfo tells where it came from (Path=, the absolute
// path, percent-encoded) and when (DeletionDate=, local time).
//
// TRASH is the home trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash), for an entry on the
// mount of the home's data folder. An entry on another mount (another file system, or the same
// one mounted again elsewhere, which no rename crosses either) goes to that mount's own trash,
// so that it is moved, never copied: TOP/.Trash/UID where TOP/.Trash is a folder with the
// sticky bit (made by the administrator; not a link), else TOP/.Trash-UID, TOP being the
// mount's top folder; a UID or .Trash-UID folder that is not the user's own (made by another
// user, to read what goes there) is none. Where the mount has no trash for the user (its top
// may not be written, say), the home trash takes a copy of the entry. The folders are made when
// missing, for the user alone. Of two entries of one name, the later gets "NAME.2", "NAME.3",
// ...
#pragma once

#include <SupportDefs.h>

class BEntry;
class BPath;

// Moves the entry (a link itself, never what it names) into the trash; trashed, when given,
// receives its new path. B_ENTRY_NOT_FOUND when there is no such entry, B_ENTRY_NOT_FOUND too
// when no trash can be found (no home), else the status of what failed (B_PERMISSION_DENIED,
// B_DEVICE_FULL, ...); the entry then stays where it was.
status_t move_to_trash(const BEntry& entry, BPath* trashed = nullptr);

// Puts the entry's file into the trash as it is now and leaves the entry where it is: for a
// file that is about to be replaced by a new one. The trash gets another link to the file
// (which the replacement leaves with the old contents), or a copy where the file system keeps
// no second links. Answers as move_to_trash.
status_t keep_in_trash(const BEntry& entry, BPath* trashed = nullptr);
