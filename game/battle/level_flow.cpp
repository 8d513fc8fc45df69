/*
 * Reaches the result panel, the rating prompt, the skins and the ads through their shared
 * instances, looking them up again on each call and keeping no pointer between calls. The result
 * panel is found through MainUI, so without a HUD it counts as absent too. The star count lives in
 * that panel while there is one, and skin changes are made on the skin table first and then passed
 * on with SkinAddData.
 */
#include "game/battle/level_flow.h"

#include <array>

#include "engine/scene/object.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/rewards/rate_game_panel.h"
#include "game/rewards/settle_panel.h"
#include "game/save/account_values.h"
#include "game/services/ad_manager.h"
#include "game/skins/shop_panel.h"
#include "game/skins/skin_manager.h"
#include "game/skins/watch_get_skin_panel.h"

namespace crumble::flow {

namespace {
SettlePanel* resultPanel() {
  MainUI* ui = MainUI::mInstance;
  return ui ? ui->mSettlePanel.get() : nullptr;
}
}  // namespace

bool OpenResultPanel() {
  SettlePanel* panel = resultPanel();
  if (!panel) return false;
  panel->ShowUp();
  return true;
}

int CollectedStars() {
  if (const SettlePanel* panel = resultPanel()) return panel->mStarCount;
  return ReadAccountInt("Account.Stars");
}

// Only the panel is written: without one the number is dropped, and CollectedStars goes on reading
// the account.
void SetCollectedStars(int stars) {
  SettlePanel* panel = resultPanel();
  if (!panel) return;
  panel->mStarCount = stars;
  if (eng::Text* t = panel->mStarCountText.get()) t->text = std::to_string(stars);
}

bool HaveRewardVideo() {
  AdManager* ads = AdManager::mInstance;
  return ads && ads->HaveRewardVideo();
}

void ShowInterstitials() {
  if (BattleController::Trying()) return;  // no ad breaks into a tower tried from the workshop
  if (AdManager* ads = AdManager::mInstance) ads->ShowInterstitials();
}

// Tests neither the level nor a video here, so the caller must already have decided that the
// prompt is due.
void OfferRating() {
  MainUI* ui = MainUI::mInstance;
  if (!ui) return;
  if (SettlePanel* panel = resultPanel())
    if (eng::Object* no = panel->mNoThanks.get()) no->setActive(false);
  if (RateGamePanel* rate = ui->mRateGamePanel.get()) rate->ShowRateGame();
}

namespace {
/// The level each skin needs (the shop's table, or its defaults without a shop).
std::array<int, 6> skinLevels(const SkinManager& skins) {
  if (const ShopPanel* shop = skins.mShopPanel.get()) return shop->mUnlockNeedLevelTextArray;
  // Returned by value, so the copy outlives the temporary panel that supplies the defaults.
  return ShopPanel{}.mUnlockNeedLevelTextArray;
}
}  // namespace

void UnlockSkinsFor(int levelIndex) {
  SkinManager* skins = SkinManager::mInstance.get();
  if (!skins) return;
  const auto levels = skinLevels(*skins);
  if (levelIndex > 4)
    if (Skin* first = skins->SkinAt(1)) first->mIsUnlocked = true;
  // The index is set only at the exact count, while the unlock above repeats at later ones: 5 does
  // both, 6 only unlocks.
  if (levelIndex == 5) skins->mUnlockedIndex = 1;
  // Skins 2 to 5 become available for a video, not unlocked. The 6 matches the length of the level
  // table; the skin table may be shorter.
  for (int k = 2; k < static_cast<int>(skins->mSkinTabel.size()) && k < 6; ++k) {
    Skin* skin = skins->SkinAt(k);
    if (!skin) continue;
    if (levelIndex >= levels[static_cast<size_t>(k)]) skin->mIsCanLookAdUnlock = true;
    if (levelIndex == levels[static_cast<size_t>(k)]) skins->mUnlockedIndex = k;
  }
  skins->ShowTip();
  skins->SkinAddData();
}

void SkinPutOn(int cannonId) {
  SkinManager* skins = SkinManager::mInstance.get();
  Skin* skin = skins ? skins->SkinAt(cannonId) : nullptr;
  if (!skin) return;
  skin->mIsUnlocked = true;
  skin->mIsUsed = true;
  skins->SkinAddData();
}

bool ShowSkinScene() {
  SkinManager* skins = SkinManager::mInstance.get();
  if (!skins) return false;
  skins->ShowUp();
  return true;
}

void OfferNewSkin(int levelIndex) {
  SkinManager* skins = SkinManager::mInstance.get();
  MainUI* ui = MainUI::mInstance;
  WatchGetSkinPanel* offer = ui ? ui->mWatchGetSkinPanel.get() : nullptr;
  if (!skins || !offer) return;
  const auto levels = skinLevels(*skins);
  // Starts at 1, so skin 0 is never offered, and stops at the first match, so one call opens at
  // most one offer.
  for (size_t k = 1; k < levels.size(); ++k) {
    if (levelIndex != levels[k]) continue;
    offer->object().setActive(true);
    offer->ShowUp(k == 1);  // the first skin is a gift; the others cost a video
    return;
  }
}

}  // namespace crumble::flow
