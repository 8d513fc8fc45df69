#include "game/battle/level_flow.h"

#include "engine/scene/object.h"
#include "game/boot/main_ui.h"
#include "game/rewards/rate_game_panel.h"
#include "game/rewards/settle_panel.h"
#include "game/save/account_values.h"
#include "game/services/ad_manager.h"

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
  if (AdManager* ads = AdManager::mInstance) ads->ShowInterstitials();
}

void OfferRating() {
  MainUI* ui = MainUI::mInstance;
  if (!ui) return;
  if (SettlePanel* panel = resultPanel())
    if (eng::Object* no = panel->mNoThanks.get()) no->setActive(false);
  if (RateGamePanel* rate = ui->mRateGamePanel.get()) rate->ShowRateGame();
}

// The skins come with their own scene; until a scene holds them, these are
// the answers of their absence.
void UnlockSkinsFor(int) {}
void SkinPutOn(int) {}
bool ShowSkinScene() {
  return false;
}
void OfferNewSkin(int) {}

}  // namespace crumble::flow
