// What every front end of the game does around the engine: the services
// (the analytics log, the stand-in ad network) and the first scene.
#pragma once

#include <optional>
#include <string>

#include "app/command_line.h"
#include "game/level/tower_code.h"
#include "game/tools/autoplay.h"

namespace eng {
class Engine;
}

namespace crumble {

class SimulatedAdNetwork;

/// The game's services for `engine`: the analytics log in its data folder and
/// the stand-in ad network; then the first scene is loaded.
/// `firstScene` (default the game's first) is loaded instead (the workshop).
SimulatedAdNetwork& startServices(eng::Engine& engine, const std::string& firstScene = {});
/// Refuses a start row (--level) that the level table of `engine`'s content
/// does not have; returns the reason, or an empty text for a row it has.
std::string CheckStartLevel(eng::Engine& engine, int row);
/// Unloads the scenes (the services let go of the SDKs first) and the services.
void stopServices(eng::Engine& engine);
/// Makes `tower` the only level of `engine`'s content (call it before
/// startServices): the game opens on it and plays it again after each win.
void UseSharedTower(eng::Engine& engine, const SharedTower& tower);
/// The built-in player's options from the command line's (--levels,
/// --give-up, --no-videos, --end-at-win, --seed, --pictures).
AutoPlayOptions AutoPlayOptionsOf(const Options& opt);
/// Where a link goes on a machine without the store app: a store link
/// ("market://details?id=...") becomes the store's web page.
std::string webLinkFor(const std::string& url);

}  // namespace crumble
