// Between the desktop back end and its scripted user (a module of its own, loaded only when
// UI_DESKTOP_SCRIPT names a script): what each tells the other. Both sides are called on the
// Qt thread only.
#pragma once

#include <string>

namespace kit::qt {

class PlayerHost {
public:
    virtual ~PlayerHost() = default;
    // Requests from the kits that the Qt thread has not handled yet.
    virtual int pending() const = 0;
};

class PlayerEvents {
public:
    virtual ~PlayerEvents() = default;
    // The display has put something on screen, changed or taken it away.
    virtual void displayed() = 0;
    virtual void beeped() = 0;
    // The application's loop has ended; Qt is about to go.
    virtual void stop() = 0;
};

} // namespace kit::qt

extern "C" {
// Starts playing the script of the environment; the player acts on the Qt thread (the calling
// one). Null and a reason when it cannot.
using desktop_player_start_t = kit::qt::PlayerEvents* (*)(kit::qt::PlayerHost* host,
                                                          std::string* error);
}
