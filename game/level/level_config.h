// The level table: one row per level, read from the level configuration
// text (five comma-separated fields per row).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/resources.h"

namespace crumble {

struct Levels {
  int mLevelIndex = 1;
  std::string mTowerName;
  std::string mBackgroundColor;
  std::string mGroundColor;
  int mTowerTemplate = -1;
};

/// The rows of a level configuration text. A malformed row is logged with
/// its line number and text and skipped; the others stay.
std::vector<std::shared_ptr<Levels>> ReadLevelTable(const eng::TextAsset& table);
/// The shipped level table ("levels/levels.txt" of the content).
eng::TextAsset LevelTableAsset(const eng::Resources& resources);

class LevelConfig : public eng::Behaviour<LevelConfig> {
 public:
  eng::TextAsset mLevelConfig;
  /// Rows in file order; a wrap appends row 0 again, so rows are shared.
  std::vector<std::shared_ptr<Levels>> mLevels;

  /// Rebuilds mLevels from mLevelConfig (ReadLevelTable).
  void ReadConfig() { mLevels = ReadLevelTable(mLevelConfig); }
};

}  // namespace crumble
