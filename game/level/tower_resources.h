// The tower resources: "Tower/<name>" for every tower the level table
// names. Each carries its TowerSetting (its tower file from
// content/towers/<name>.tower, its destroy height from
// content/towers/towers.txt) and its TowerTemplateList: 0 puts the tower on
// a gold rug, 1 turns it a quarter (every block turns in place, so only
// towers that stand that way use it: domino rings fall outward, glass boxes
// become crosses), 2 puts it on a mint rug.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class Engine;
}

namespace crumble {

/// Where every tower stands in the level scene (tower files hold world positions around it).
inline constexpr eng::Vec3 kTowerSpot{0.0f, 0.0f, 14.0f};

/// Registers the resources of the towers in `names` (each once per engine).
void RegisterTowers(eng::Engine& engine, const std::vector<std::string>& names);
/// Registers (or registers again) the tower `name`, whose file is the text
/// "towers/NAME.tower", at the destroy height given.
void RegisterTower(eng::Engine& engine, const std::string& name, float destroyHeight);

/// The destroy heights of towers.txt ("Name,DestroyHeight" per line, "#"
/// comments): by tower name. A bad line is logged with `where` and its
/// number, and skipped.
std::map<std::string, float> ReadDestroyHeights(const std::string& text, const std::string& where);
/// A block that starts or stands within this much of its tower's destroy
/// height (m) could count either way: the tools refuse such a tower.
inline constexpr float kDestroyHeightMargin = 0.02f;

}  // namespace crumble
