// The scripted user of the desktop back end (docs/desktop.md): the script language, the player
// and the transcript are the screen model's, as for the scripted display; the desktop's own
// part is the stage that reads the Qt widgets and makes input on them (QtStage).
#include <cstdlib>
#include <string>

#include "Player.h"
#include "PlayerLink.h"
#include "QtStage.h"

extern "C" __attribute__((visibility("default"))) kit::qt::PlayerEvents*
kit_desktop_player_start(kit::qt::PlayerHost* host, std::string* error)
{
    kit::PlayOptions options;
    if (kit::Result read = kit::read_play_options("UI_DESKTOP_SCRIPT", &options); read.is_fail()) {
        *error = read.reason();
        return nullptr;
    }
    if (options.actions.empty()) {
        *error = std::string(getenv("UI_DESKTOP_SCRIPT")) + " holds no action";
        return nullptr;
    }
    // They live as long as the process: the player's thread uses them until the end.
    auto* transcript = new kit::Transcript(options.transcript, kit::TranscriptStyle::Widgets);
    auto* stage = new kit::qt::QtStage(host, *transcript);
    auto* player = new kit::Player(*stage, *transcript, options.timeout);
    stage->set_player(player);
    player->start(std::move(options.actions));
    return stage;
}
