// The scripted user of the desktop back end (docs/desktop.md): the script language, the player
// and the transcript are the screen model's, as for the scripted display; the desktop's own
// part is the stage that reads the Qt widgets and makes input on them (QtStage).
#include <string>

#include "PlayerLink.h"
#include "QtStage.h"

extern "C" __attribute__((visibility("default"))) kit::qt::PlayerEvents*
kit_desktop_player_start(kit::qt::PlayerHost* host, std::string* error)
{
    kit::PlayOptions options;
    if (kit::Result read = kit::ThreadStage::read_options("UI_DESKTOP_SCRIPT", &options);
        read.is_fail()) {
        *error = read.reason();
        return nullptr;
    }
    // It lives as long as the process: the player's thread uses it until the end.
    auto* stage = new kit::qt::QtStage(host, options);
    stage->play(std::move(options.actions));
    return stage;
}
