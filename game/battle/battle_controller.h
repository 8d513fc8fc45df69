// The battle: reads the level from the account, places the level's tower
// and colours, measures four times a second what share of the tower is
// destroyed (by height or by offset), and when the share reaches the
// threshold finishes the level: analytics, the level advance and wrap,
// skin unlocks, the stars, the save and, after a delay, the result panel.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "game/level/level_config.h"

namespace crumble {

class BattleController : public eng::Behaviour<BattleController>,
                         public eng::SingleInstance<BattleController> {
 public:
  bool mIsPause = true;
  float mDestroyRate = 0.6f;  ///< the share of destroyed blocks that wins the level
  float mCurrentDestroyRate = 0.0f;
  eng::Ref<LevelConfig> mLevelConfig;
  int mLevelId = 0;
  float mDelayTime = 1.5f;  ///< seconds from the finish to the result panel
  float mDestroyOffset = 1.0f;
  bool mJudgeOnHeight = true;
  int mLevelCount = 24;  ///< the highest level id before the sequence wraps to 0
  eng::Ref<eng::Object> mBattleRoot;

  /// The level id to start at instead of the account's (a testing aid:
  /// --level). Such a run leaves the saved level id and level number alone.
  static inline std::optional<int> sStartLevelId;
  /// The bursts and rays the first level starts with instead of the
  /// account's (a testing aid for a shared tower's own data folder: --stock).
  static inline std::optional<std::pair<int, int>> sStartStock;

  /// A tower tried from the workshop: played in the level with the player's
  /// cannon and stock, but the win opens no result panel and changes
  /// nothing the account holds (no level advance, stars, unlocks or save);
  /// after the win's delay `over` hears the shots it took.
  struct Trial {
    std::string tower;  ///< the tower resource's name
    std::function<void(int shots)> over;
  };
  static inline std::optional<Trial> sTrial;
  bool IsTrial() const { return mTrial.has_value(); }
  /// A try is on, or the battle in play is one (the workshop may have taken
  /// it back a moment before the level goes).
  static bool Trying() {
    const BattleController* battle = mInstance.get();
    return sTrial.has_value() || (battle && battle->IsTrial());
  }
  /// The tower in play: the trial's, else the row's (empty when there is no row).
  std::string TowerName() const;

  void BattleFinish();
  void DataSave();
  /// The move to the next level, as the result panel makes it when it
  /// closes (and the HUD at once when there is no panel): saves, places the
  /// next row's tower and colours, offers a new skin at the skin levels and
  /// resumes play.
  void StartNextLevel();
  /// Stars for a number of shots: 3 for 5 or fewer, 2 for 6 to 10, 1 for 11 to 15, else 0.
  static int StarsForShots(int shots);
  /// The row at `id`, or nullptr (logged) when the table has no such row.
  std::shared_ptr<Levels> Row(int id) const;
  /// The row in play cannot be played (its tower has no block the judge
  /// counts, or the content has no such tower): it is left out, counted
  /// neither as won nor as lost, and the next row is placed. `why` is logged
  /// with the row. When no row can be played at all, the game says so.
  void SkipUnplayableRow(const std::string& why);
  /// The row's tower stands and plays (its release came): skips are over.
  void NoteRowPlayable() { mSkipped = 0; }
  /// The level was won and the next one has not started yet (the win delay
  /// and the result flow): nothing may aim, fire or set up a tower's play.
  bool IsFinished() const { return mIsFinished; }

 protected:
  void start() override;
  void update() override;

 private:
  /// Sets the level's solver and places the tower and colours of row `mLevelId`.
  void PlaceLevel();
  float mSettleTime = 0.0f;
  float mTimer = 0.0f;
  /// Started at sStartLevelId: the saves keep the account's level id and number.
  bool mKeepSavedLevel = false;
  bool mIsFinished = false;
  std::optional<Trial> mTrial;  ///< the try this battle plays, if it is one
  int mSkipped = 0;             ///< rows left out one after another
};

}  // namespace crumble
