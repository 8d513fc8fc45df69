/*
 * Runs one level from the placing of its tower to the win and on to the next. start picks a row of
 * the level table and PlaceLevel builds its tower, but judging waits until StartNextLevel lifts
 * the pause. From then on update measures how much of the tower has come down, and at mDestroyRate
 * it pauses itself and calls BattleFinish, which closes play, moves to the next row and saves.
 * Shot counts and stock live on PlayerController, so they must be read before StartNextLevel
 * zeroes the counts. A tried tower (mTrial) shares the path but leaves progress unsaved.
 */
#include "game/battle/battle_controller.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "game/battle/level_flow.h"
#include "game/boot/main_ui.h"
#include "game/boot/notice.h"
#include "game/level/game_controller.h"
#include "game/level/tower_setting.h"
#include "game/save/account_values.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"
#include "game/save/string_manager.h"
#include "game/services/af_manager.h"
#include "game/services/vibrate.h"
#include "game/shooting/player_controller.h"

namespace crumble {

// The bounds are inclusive: 5 shots earn 3 stars, 6 earn 2, 11 earn 1, and 16 or more earn none.
int BattleController::StarsForShots(int shots) {
  if (shots <= 5) return 3;
  if (shots <= 10) return 2;
  if (shots <= 15) return 1;
  return 0;
}

std::string BattleController::TowerName() const {
  if (mTrial) return mTrial->tower;
  const auto row = Row(mLevelId);
  return row ? row->mTowerName : std::string();
}

// Gives nullptr, with a logged error, when the table is absent or the id is outside it, so callers
// must check the result.
std::shared_ptr<Levels> BattleController::Row(int id) const {
  const LevelConfig* config = mLevelConfig.get();
  if (!config || id < 0 || id >= static_cast<int>(config->mLevels.size())) {
    eng::Log::error("there is no level " + std::to_string(id) + " in the level table (" +
                    std::to_string(config ? config->mLevels.size() : 0) + " rows)");
    return nullptr;
  }
  return config->mLevels[static_cast<size_t>(id)];
}

// Later sources override earlier ones: the account's level and stock first, then sStartStock,
// sStartLevelId and the trial. Without a DataManager the account is not read and mLevelId keeps
// the value it had.
void BattleController::start() {
  mCurrentDestroyRate = 0.0f;
  PlayerController* player = PlayerController::mInstance;
  if (DataManager::mInstance) {
    mLevelId = ReadAccountInt("Account.Level");
    if (player) {
      player->mCurrentConstant = ReadAccountInt("Account.Constant");
      player->mCurrentRay = ReadAccountInt("Account.Ray");
    }
  }
  if (sStartStock && DataManager::mInstance) {
    WriteAccountInt("Account.Constant", sStartStock->first);
    WriteAccountInt("Account.Ray", sStartStock->second);
    if (player) {
      player->mCurrentConstant = sStartStock->first;
      player->mCurrentRay = sStartStock->second;
    }
    // The stock is handed over once: a later start reads it back from the account, where it was
    // just written. sStartLevelId is not cleared here.
    sStartStock.reset();
  }
  if (sStartLevelId) {
    mLevelId = *sStartLevelId;
    // Makes DataSave leave the saved level and level number alone, so playing a chosen level does
    // not move the player's progress.
    mKeepSavedLevel = true;
  }
  // A try stays one to the end, even once the workshop has taken it back.
  mTrial = sTrial;
  if (mTrial) mKeepSavedLevel = true;
  // The table must be read before its rows are counted, or the range check below would judge the
  // id against old contents.
  if (LevelConfig* config = mLevelConfig.get()) config->ReadConfig();
  const int rows = mLevelConfig ? static_cast<int>(mLevelConfig->mLevels.size()) : 0;
  if (mLevelId < 0 || mLevelId >= rows) {
    // A saved id outside the table (the table changed, or the account was edited): the first row.
    eng::Log::error("level id " + std::to_string(mLevelId) + " is outside the level table (" +
                    std::to_string(rows) + " rows); starting at row 0");
    mLevelId = 0;
  }
  PlaceLevel();
  // The tower stands but is not judged until StartNextLevel clears this.
  mIsPause = true;
}

// Called by start, StartNextLevel and SkipUnplayableRow. The last of these calls back into it, so
// a run of unplayable rows is walked by recursion until one builds or the skip limit is reached.
void BattleController::PlaceLevel() {
  // The solver settings of a level, then the row's tower and colours.
  auto& physics = eng::PhysicsWorld::of(engine());
  physics.setDefaultSolverIterations(30);
  physics.setDefaultSolverVelocityIterations(8);
  const auto row = Row(mLevelId);
  GameController* game = GameController::mInstance;
  if (!row || !game) return;
  if (mTrial) {
    // The workshop's tower on the workshop's platform colours.
    if (!game->ChangeTower(mTrial->tower))
      Notice::Say("The tower could not be built: back to the workshop.", 4.0f);
    game->ChangeBackgroundColor("DCEDF7");
    game->ChangeGroundColor("8CB8DB");
    return;
  }
  if (!game->ChangeTower(row->mTowerName)) {
    SkipUnplayableRow("the content has no tower \"" + row->mTowerName + "\"");
    return;
  }
  game->ChangeBackgroundColor(row->mBackgroundColor);
  game->ChangeGroundColor(row->mGroundColor);
}

void BattleController::SkipUnplayableRow(const std::string& why) {
  const int rows = mLevelConfig ? static_cast<int>(mLevelConfig->mLevels.size()) : 0;
  eng::Log::error("row " + std::to_string(mLevelId) + " of the level table cannot be played (" +
                  why + "); it is left out, counted neither as won nor as lost");
  // Bounds that recursion. With 3 rows, the first three skips each try another row and the fourth
  // gives up, leaving no new tower placed.
  if (++mSkipped > std::max(rows, 1)) {
    eng::Log::error("no row of the level table can be played");
    Notice::Say("No level can be played: the game's content is damaged.", 60.0f);
    return;
  }
  // Wraps to row 0 past mLevelCount or past the table's end, whichever comes first: with 10 rows
  // and mLevelCount 20, row 9 is followed by row 0.
  mLevelId = mLevelId + 1 > mLevelCount || mLevelId + 1 >= rows ? 0 : mLevelId + 1;
  DataSave();  // the next start begins at the next row, not at this one again
  PlaceLevel();
}

// Works at most once per quarter second. The progress display is refreshed ahead of the pause
// check, so it keeps updating while judging is paused.
void BattleController::update() {
  const float now = static_cast<float>(engine().time().time);
  if (now - mTimer < 0.25f) return;
  if (MainUI* ui = MainUI::mInstance) ui->UpdateProgress();
  mTimer = now;
  GameController* game = GameController::mInstance;
  if (mIsPause || !game) return;
  TowerSetting* tower = game->mCurrentTower.get();
  if (!tower || tower->mCubesRigidbody.empty()) return;
  int count = 0;
  int total = static_cast<int>(tower->mCubesTransform.size());
  for (size_t i = 0; i < tower->mCubesTransform.size(); ++i) {
    const eng::Transform* t = tower->mCubesTransform[i].get();
    // A cube that no longer exists counts as brought down; skipping it would make the rate fall as
    // cubes are destroyed.
    if (!t) {
      ++count;
      continue;
    }
    const eng::Vec3 p = t->position();
    if (mJudgeOnHeight) {
      count += p.y < tower->mDestroyHeight;
    } else {
      // A cube counts once it has moved more than mDestroyOffset along any one axis, in either
      // direction. mInitPos must run parallel to mCubesTransform, since both use the same index.
      const eng::Vec3 d = glm::abs(p - tower->mInitPos[i]);
      count += d.x > mDestroyOffset || d.y > mDestroyOffset || d.z > mDestroyOffset;
    }
  }
  // Cubes in mInitOverHeightCount are taken out of both sides of the fraction. With 50 cubes, 12
  // below the line and 10 of them excluded, the rate is 2/40 = 0.05, not 12/50 = 0.24.
  if (mJudgeOnHeight) {
    count -= tower->mInitOverHeightCount;
    total -= tower->mInitOverHeightCount;
  }
  // Nothing left to judge: leaving here avoids a division by zero and keeps the last rate.
  if (total <= 0) return;
  mCurrentDestroyRate = static_cast<float>(count) / static_cast<float>(total);
  if (mCurrentDestroyRate >= mDestroyRate) {
    // Set before the finish runs, so the next pass of update cannot finish the same level again.
    mIsPause = true;
    BattleFinish();
  }
}

void BattleController::BattleFinish() {
  PlayerController* player = PlayerController::mInstance;
  MainUI* ui = MainUI::mInstance;
  mIsFinished = true;
  // 1.
  engine().unloadUnusedAssets();
  // 2.
  mCurrentDestroyRate = 0.0f;
  mSettleTime = static_cast<float>(engine().time().time);
  if (player) player->mIsTimeLaunch = false;
  // 3. The rate prompt after level 4.
  if (ui && ui->mLevelIndex == 4 && flow::HaveRewardVideo()) flow::OfferRating();
  AFManager* af = AFManager::mInstance;
  const std::string stage = MainUI::StageText();
  if (player) {
    // 4. A ray still held at the finish counts as fired.
    if (player->mClickRayUntilFinish) {
      if (af)
        af->Tracking_RichEvent("qtbx_progress_hit", "Stage", stage, "Time",
                               AFManager::Number(mSettleTime - player->mClickRayUntilFinishTime),
                               "ItemType", "Ray", "Rate",
                               AFManager::Number(MainUI::ProgressFill()));
      player->timer = 0.0f;
      // Booked whether or not there is a tracker, and before the finish report, the star count and
      // DataSave, which all read these counters.
      player->mCurrentRay -= 1;
      player->mRayShot += 1;
    }
    // 5.
    if (af)
      af->Tracking_RichEvent(
          "qtbx_progress_finish", "Stage", stage, "Time",
          AFManager::Number(mSettleTime - player->startTime), "Hittimes",
          std::to_string(player->mRayShot + player->mConstantShot + player->mNormalShot), "Number",
          std::to_string(player->mCurrentConstant) + ";" + std::to_string(player->mCurrentRay));
    // 6. Play input stops.
    if (ui && ui->mProgressGameobject) ui->mProgressGameobject->setActive(false);
    if (player->mRedPoint) player->mRedPoint->setActive(false);
    if (eng::TrajectoryLine* line = player->mPointWriter.get()) line->removeLine();
    player->mLaunch = false;
    player->mIsMove = false;
    player->mIsPause = true;
    player->mFpsLaunch = true;
    // 7. The frame-rate report.
    if (player->mFpsCount != 0 && af)
      af->Tracking_RichEvent("qtbx_progress_fps", "Stage", stage, "fps",
                             std::to_string(player->mFps / player->mFpsCount));
    player->mFpsTime = static_cast<float>(engine().time().time);
    player->mFpsCount = 0;
    player->mFps = 0;
    // 8.
    if (eng::Object* ball = player->bullet_obj.get()) engine().destroy(ball);
    player->bullet_obj = nullptr;
  }
  // The level is won: what still falls is debris behind the result panel,
  // and the settled tower's passes are plenty for it.
  UseTowerSolver(engine(), kSettledTowerSolver);
  if (mTrial) {
    // A tried tower: the shots go back to the workshop, and the account
    // stays as it was.
    const int shots = player ? player->mRayShot + player->mConstantShot + player->mNormalShot : 0;
    // The shot total is copied into the callback because it runs after mDelayTime, when the
    // player's counters may have changed. sTrial is looked up again then, for the same reason.
    eng::TweenManager::of(engine()).sequence().appendInterval(mDelayTime).appendCallback([shots] {
      if (sTrial && sTrial->over) sTrial->over(shots);  // unless the try was left meanwhile
    });
    if (VibrateManager* haptics = VibrateManager::mInstance) haptics->VibrateMedium();
    // Leaves before the level advance, the stars and the save.
    return;
  }
  // 9, 10. The level number and the level id, wrapping after mLevelCount.
  if (ui) ui->mLevelIndex = eng::saturatingAdd(ui->mLevelIndex, 1);
  ++mLevelId;
  // The id mLevelCount itself is still played: with mLevelCount 50, 49 leads to 50, and 50 leads
  // back to 0. The level number shown by the UI keeps rising across the wrap, and each wrap adds
  // the first row to the table's end once more.
  if (mLevelId > mLevelCount) {
    mLevelId = 0;
    if (LevelConfig* config = mLevelConfig.get(); config && !config->mLevels.empty())
      config->mLevels.push_back(config->mLevels.front());
  }
  // 11. Skins by level number.
  if (ui) flow::UnlockSkinsFor(ui->mLevelIndex);
  // 12. The stars of the shot count, stored now; the panel counts them up on screen.
  if (player && DataManager::mInstance) {
    const int shots = player->mRayShot + player->mConstantShot + player->mNormalShot;
    WriteAccountInt("Account.Stars",
                    eng::saturatingAdd(flow::CollectedStars(), StarsForShots(shots)));
  }
  // 13. The result panel after the delay.
  eng::TweenManager::of(engine()).sequence().appendInterval(mDelayTime).appendCallback([] {
    // The UI is looked up when the delay ends rather than captured, as it may be gone by then.
    if (MainUI* hud = MainUI::mInstance) hud->OpenSettlePanel();
  });
  // 14.
  DataSave();
  // The fall of the tower is felt in the hand.
  if (VibrateManager* haptics = VibrateManager::mInstance) haptics->VibrateMedium();
}

void BattleController::DataSave() {
  DataManager* data = DataManager::mInstance;
  if (!data || mTrial) return;
  // With mKeepSavedLevel only the level id and level number are held back; the remaining stock is
  // still written.
  if (!mKeepSavedLevel) WriteAccountInt("Account.Level", mLevelId);
  if (PlayerController* player = PlayerController::mInstance) {
    WriteAccountInt("Account.Constant", player->mCurrentConstant);
    WriteAccountInt("Account.Ray", player->mCurrentRay);
  }
  if (MainUI* ui = MainUI::mInstance; ui && !mKeepSavedLevel)
    WriteAccountInt("Account.LevelIndex", ui->mLevelIndex);
  // Comes last so that the values written above are part of what is saved.
  if (ConfigManager* config = ConfigManager::mInstance) config->SaveAccount();
}

// Does not advance the level itself, as BattleFinish has done that; called without a win, it
// places the same row again.
void BattleController::StartNextLevel() {
  MainUI* ui = MainUI::mInstance;
  PlayerController* player = PlayerController::mInstance;
  if (ui && ui->mShopButton) ui->mShopButton->object().setActive(true);
  DataSave();
  if (player) {
    player->mIsStart = false;
    if (ui) {
      // Only a stock above zero changes the picture; at zero the sprite is left as it is.
      if (player->mCurrentConstant > 0 && ui->mCurrentConstantImage)
        ui->mCurrentConstantImage->sprite = ui->mHaveSprite;
      if (player->mCurrentRay > 0 && ui->mCurrentRayImage)
        ui->mCurrentRayImage->sprite = ui->mHaveSprite;
    }
  }
  mIsFinished = false;
  PlaceLevel();
  if (ui) {
    flow::OfferNewSkin(ui->mLevelIndex);
    ui->UIShow();
  }
  if (player) {
    // The shots of the last level have been turned into stars by now; left standing, they would
    // lower the stars of the next one.
    player->mRayShot = player->mConstantShot = player->mNormalShot = 0;
  }
  // Judging resumes only after the new tower is in place, so the fallen one cannot count towards
  // this level.
  mIsPause = false;
  if (ui) ui->mShowNextLevelText = true;
  if (player) {
    player->mIsPause = false;
    player->mFpsLaunch = false;
  }
}

}  // namespace crumble
