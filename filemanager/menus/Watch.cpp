#include "Watch.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <Posix.h>

#include "AddOnFolder.h"
#include "MenuFiles.h"

namespace addon_menus {

namespace {

// What may change the entries: an image comes, goes, is renamed or written, or its attributes
// (the conditions, a Solvane's command) change; or the folder itself goes.
constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// A change is taken as settled once no other comes for this long: a copy is many writes.
constexpr int kSettleMs = 150;
// ... but never waited for longer than this, so a folder that keeps changing is still synced.
constexpr int kMostMs = 1000;

// Reads the events waiting on fd; answers whether the watched folder itself went away.
bool drain(int fd)
{
    alignas(inotify_event) char buffer[16384];
    bool gone = false;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0)
            return gone;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            gone = gone || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// Waits up to ms for fd to have events; answers whether it has.
bool wait_for(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    int ready = kit::retry_interrupted([&] { return poll(&p, 1, ms); });
    return ready > 0;
}

} // namespace

int watch(const Places& places, const std::function<void()>& sync)
{
    kit::UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.IsValid()) {
        problem("cannot watch the add-ons folder: " + error_text(errno));
        return 1;
    }
    std::string folder = places.addons();
    for (;;) {
        // (Again) after the folder went: the sync makes it anew with Kestrune and Solvane.
        sync();
        fflush(stdout);
        if (inotify_add_watch(fd.Get(), folder.c_str(), kChanges | IN_ONLYDIR) < 0) {
            problem(folder + ": cannot be watched: " + error_text(errno));
            return 1;
        }
        bool gone = false;
        while (!gone) {
            wait_for(fd.Get(), -1);
            gone = drain(fd.Get());
            auto start = std::chrono::steady_clock::now();
            while (!gone &&
                   std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kMostMs) &&
                   wait_for(fd.Get(), kSettleMs))
                gone = drain(fd.Get());
            if (!gone) {
                sync();
                fflush(stdout);
            }
        }
    }
}

} // namespace addon_menus
