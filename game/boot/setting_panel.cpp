#include "game/boot/setting_panel.h"

#include "engine/physics/physics_world.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/battle/level_flow.h"
#include "game/boot/main_ui.h"
#include "game/level/game_controller.h"
#include "game/save/data_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/vibrate.h"
#include "game/shooting/player_controller.h"
#include "game/tools/workshop.h"

namespace crumble {

namespace {
// Keeps the two indicators of a pair opposite to each other; an unset one is skipped.
void show(const eng::Ref<eng::Object>& on, const eng::Ref<eng::Object>& off, bool isOn) {
  if (on) on->setActive(isOn);
  if (off) off->setActive(!isOn);
}
}  // namespace

void SettingPanel::OpenPanel() {
  // Without a manager the indicator reads as on.
  show(mSoundOn, mSoundOff, !AudioManager::mInstance || AudioManager::mInstance->mIsAudioOn);
  show(mHapticOn, mHapticOff,
       !VibrateManager::mInstance || VibrateManager::mInstance->mIsVibrateOn);
}

void SettingPanel::SoundOn() {
  show(mSoundOn, mSoundOff, true);
  if (AudioManager* audio = AudioManager::mInstance) audio->SetAudioOn(true);
}

void SettingPanel::SoundOff() {
  show(mSoundOn, mSoundOff, false);
  if (AudioManager* audio = AudioManager::mInstance) audio->SetAudioOn(false);
}

void SettingPanel::HapticOn() {
  show(mHapticOn, mHapticOff, true);
  if (VibrateManager* haptics = VibrateManager::mInstance) haptics->SetVibrateOn(true);
}

void SettingPanel::HapticOff() {
  show(mHapticOn, mHapticOff, false);
  if (VibrateManager* haptics = VibrateManager::mInstance) haptics->SetVibrateOn(false);
}

namespace {
/// The level was won and its result flow is under way (or about to be).
bool LevelWon() {
  const BattleController* battle = BattleController::mInstance;
  return battle && battle->IsFinished();
}
}  // namespace

void SettingPanel::CloseSettingPanel() {
  // Aiming comes back only to a level in play: a won level's cannon stays
  // stopped until the result panel moves on.
  if (PlayerController* player = PlayerController::mInstance) player->mIsPause = LevelWon();
  object().setActive(false);
}

void SettingPanel::Restart() {
  // A won level is not played again: its result comes, then the next level.
  if (LevelWon()) {
    CloseSettingPanel();
    return;
  }
  if (PlayerController* player = PlayerController::mInstance) player->mIsPause = false;
  object().setActive(false);
  flow::ShowInterstitials();
  if (MainUI* ui = MainUI::mInstance) ui->mRestartGenerateTower = true;
  auto& physics = eng::PhysicsWorld::of(engine());
  physics.setDefaultSolverIterations(30);
  physics.setDefaultSolverVelocityIterations(8);
  BattleController* battle = BattleController::mInstance;
  if (!battle) return;
  if (const std::string tower = battle->TowerName(); !tower.empty())
    if (GameController* game = GameController::mInstance) game->ChangeTower(tower);
}

void SettingPanel::OpenWorkshop() {
  if (DataManager* data = DataManager::mInstance) data->Flush();
  Workshop::sOpenFile.clear();
  engine().scenes().loadScene("Workshop");
}

}  // namespace crumble
