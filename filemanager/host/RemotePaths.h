// Selections in remote folders (sftp://, smb://, an archive...), which Nemo and Nautilus pass as
// URIs: the desktop's virtual file system (GIO and its daemons) gives a mounted remote folder
// local paths through a FUSE mount, and those are what the add-on gets. GIO is loaded only when
// such a URI arrives, so that the host's plain path loads nothing more.
#pragma once

#include <string>

#include <Result.h>

namespace host {

// The local path of the URI; fails with the reason (beginning with the URI) when the desktop
// gives it none: the folder is not mounted, or GIO is not there.
kit::Result remote_local_path(const std::string& uri, std::string* path);

} // namespace host
