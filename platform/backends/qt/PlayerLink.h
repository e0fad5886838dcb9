// Between the desktop back end and its scripted user (a module of its own, loaded only when
// UI_DESKTOP_SCRIPT names a script): what each asks of the other.
#pragma once

#include <string>

namespace kit::qt {

class PlayerHost {
public:
    virtual ~PlayerHost() = default;
    // Requests from the kits that the Qt thread has not handled yet.
    virtual int pending() const = 0;
};

class Player {
public:
    virtual ~Player() = default;
    virtual void beeped() = 0;
    // The application's loop has ended; Qt is about to go.
    virtual void stop() = 0;
};

} // namespace kit::qt

extern "C" {
// Starts playing the script of the environment on the calling thread (Qt's); null and a
// reason when it cannot.
using desktop_player_start_t = kit::qt::Player* (*)(kit::qt::PlayerHost* host, std::string* error);
}
