/*
 * Swaps the tower, cannon and colours of the battle scene while it runs. The tower, cannon and
 * colour changes look up or parse their input first and, when that fails, log it and leave what
 * stands in place. The overload of ChangeTower without arguments advances the battle's level id
 * and passes that row's tower name to the other one. ChangeCannon also carries the choice to the
 * player, the level flow and the account archive.
 */
#include "game/level/game_controller.h"

#include <cctype>

#include "engine/core/log.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/battle/level_flow.h"
#include "game/level/tower_setting.h"
#include "game/save/account_values.h"
#include "game/save/data_manager.h"
#include "game/shooting/player_controller.h"
#include "game/shooting/projectiles.h"

namespace crumble {

namespace {

// Returns -1 for anything but a hexadecimal digit, which HexToColor turns into a refusal of the
// whole text.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<eng::Color> GameController::HexToColor(const std::string& hex) {
  // Characters 1-2, 3-4 and 5-6 are the three bytes; white space around a
  // pair is tolerated ("FF 80 00"), characters after the sixth are ignored.
  if (hex.size() < 6) return std::nullopt;
  const std::string six = hex.substr(0, 6);
  float rgb[3];
  // Pairs are cut at fixed positions: "FF8000" gives 255, 128 and 0, so the colour is (1.0, 0.502,
  // 0.0) with full alpha.
  for (int pair = 0; pair < 3; ++pair) {
    std::string digits;
    for (char c : six.substr(static_cast<size_t>(pair * 2), 2))
      if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    // A pair of two blanks leaves no digits and makes the text invalid instead of counting as
    // zero.
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    int value = 0;
    for (char c : digits) {
      const int d = hexDigit(c);
      if (d < 0) return std::nullopt;
      // For "80" the value goes 0, 8, then 8 * 16 + 0 = 128.
      value = value * 16 + d;
    }
    rgb[pair] = static_cast<float>(value) / 255.0f;
  }
  return eng::Color{rgb[0], rgb[1], rgb[2], 1.0f};
}

bool GameController::ChangeTower(const std::string& tower_name) {
  // This comes before the resource lookup, so it happens even when the tower turns out to be
  // missing.
  if (PlayerController* player = PlayerController::mInstance) player->DeleteBullet();
  eng::Object* tmpl = engine().resources().load("Tower/" + tower_name);
  if (!tmpl) {
    // Content error: keep the tower that stands instead of leaving the level empty.
    eng::Log::error("no tower resource \"Tower/" + tower_name + "\"; the current tower stays");
    return false;
  }
  if (TowerSetting* old = mCurrentTower.get()) {
    // Switching the old tower off first takes it out of the scene before the new one is made in
    // its place, whether or not destroy acts at once.
    old->object().setActive(false);
    engine().destroy(&old->object());
  }
  eng::Object* tower = engine().instantiate(*tmpl, mTowerRoot ? &mTowerRoot->object() : nullptr);
  tower->setActive(true);
  mCurrentTower = tower->getComponent<TowerSetting>();
  if (!mCurrentTower)
    eng::Log::error("the tower resource \"Tower/" + tower_name + "\" has no TowerSetting");
  return mCurrentTower.get() != nullptr;
}

void GameController::ChangeTower() {
  BattleController* battle = BattleController::mInstance;
  if (!battle || !battle->mLevelConfig) return;
  ++battle->mLevelId;
  // Past the last level the id wraps: with three levels, 2 becomes 3 and then 0. The size is cast
  // before 1 is subtracted, so an empty list compares with -1 and also gives 0, where an unsigned
  // subtraction would wrap to a huge number.
  if (battle->mLevelId > static_cast<int>(battle->mLevelConfig->mLevels.size()) - 1)
    battle->mLevelId = 0;
  // When there is no such row the standing tower stays, though the id has already moved on.
  if (const auto row = battle->Row(battle->mLevelId)) ChangeTower(row->mTowerName);
}

void GameController::ChangeCannon(int cannonId) {
  // The id indexes mCannonList below, so both ends are checked before its first use.
  if (cannonId < 0 || cannonId >= static_cast<int>(mCannonList.size())) {
    eng::Log::error("ChangeCannon: there is no cannon " + std::to_string(cannonId) + " of " +
                    std::to_string(mCannonList.size()) + "; the current cannon stays");
    return;
  }
  eng::Object* tmpl =
      engine().resources().load("Cannon/" + mCannonList[static_cast<size_t>(cannonId)]);
  if (!tmpl) {
    eng::Log::error("no cannon resource \"Cannon/" + mCannonList[static_cast<size_t>(cannonId)] +
                    "\"; the current cannon stays");
    return;
  }
  // From here on the change is certain: the id is valid and the resource loaded, so a cannon that
  // cannot be shown is neither selected nor saved.
  if (PlayerController* player = PlayerController::mInstance) player->mCurrentCannonId = cannonId;
  flow::SkinPutOn(cannonId);
  // Without a DataManager the cannon is still swapped; the choice is just not written to the
  // account.
  if (DataManager::mInstance) {
    WriteAccountInt("Account.CurrentCannonId", cannonId);
    SaveAccountArchive();
  }
  if (Cannon* old = mCurrentCannon.get()) engine().destroy(&old->object());
  eng::Object* cannon = engine().instantiate(*tmpl, mPlayerRoot ? &mPlayerRoot->object() : nullptr);
  cannon->setActive(true);
  mCurrentCannon = cannon->getComponent<Cannon>();
  // The fire point belongs to the cannon, so it must be renewed with it, or it would still refer
  // to the one just destroyed. A cannon object without a Cannon component leaves it empty.
  mFirePoint = mCurrentCannon ? mCurrentCannon->mFirePoint : eng::Ref<eng::Transform>();
}

void GameController::ChangeBullet() {
  ++mBulletId;
  // With two names the id runs 0, 1, 0; with none it stays 0, so check that mBulletName has
  // entries before indexing it.
  if (mBulletId > static_cast<int>(mBulletName.size()) - 1) mBulletId = 0;
}

void GameController::ChangeBackgroundColor(const std::string& background_color) {
  const auto c = HexToColor(background_color);
  if (!c) {
    eng::Log::error("background colour \"" + background_color +
                    "\" is not RRGGBB; the colour stays");
    return;
  }
  // A missing image is passed over without a log line; only unreadable colour text is reported.
  if (eng::Image* img = mBackgroundImage.get()) img->color = *c;
}

void GameController::ChangeGroundColor(const std::string& ground_color) {
  const auto c = HexToColor(ground_color);
  if (!c) {
    eng::Log::error("ground colour \"" + ground_color + "\" is not RRGGBB; the colour stays");
    return;
  }
  // The colour goes to the ground's MeshRenderer; a ground that is unset or has no such renderer
  // is left alone silently.
  if (eng::Object* ground = mGround.get())
    if (auto* r = ground->getComponent<eng::MeshRenderer>()) r->material().color = *c;
}

}  // namespace crumble
