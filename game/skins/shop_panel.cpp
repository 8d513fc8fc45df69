/*
 * Shows the shop's state for one skin and carries out its buttons. SkinManager owns the selection
 * and the per-skin flags; this panel reads them through SkinManager::mInstance, and after changing
 * a flag for a start or a reward it has the manager save it. Each swipe ends in
 * ChangeShopPanelState, which shows one of three groups: start, watch a video, or locked. Starting
 * with a cannon also takes the way back to the game, while an unlock stays in the shop and redraws
 * it.
 */
#include "game/skins/shop_panel.h"

#include "engine/scene/object.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/boot/notice.h"
#include "game/level/game_controller.h"
#include "game/services/ad_manager.h"
#include "game/services/game_sounds.h"
#include "game/skins/skin_manager.h"

namespace crumble {

namespace {
void show(const eng::Ref<eng::Object>& o, bool on) {
  if (eng::Object* obj = o.get()) obj->setActive(on);
}
}  // namespace

void ShopPanel::start() {
  SkinManager* skins = SkinManager::mInstance.get();
  // The account flags are read and written for skins 1 to 5 only, so the first skin gets its
  // ownership here.
  if (Skin* first = skins ? skins->SkinAt(0) : nullptr) first->mIsUnlocked = true;
  show(mLookAdImage, false);
  show(mHaveImage, false);
  if (skins) ChangeShopPanelState(skins->mCurrentTabelIndex);
}

void ShopPanel::ChangeShopPanelState(int index) {
  SkinManager* skins = SkinManager::mInstance.get();
  if (!skins) return;
  const Skin* skin = skins->SkinAt(index);
  if (!skin) return;
  // Ownership is tested first because an unlocked skin keeps its ad flag.
  if (skin->mIsUnlocked) {
    show(mHaveImage, true);
    show(mLookAdImage, false);
    show(mLockImage, false);
  } else if (skin->mIsCanLookAdUnlock) {
    show(mHaveImage, false);
    show(mLookAdImage, true);
    show(mLockImage, false);
  } else {
    show(mHaveImage, false);
    show(mLookAdImage, false);
    show(mLockImage, true);
    // Index 2 needs 10: with "7" in the HUD the texts read "CLEAR 10 LEVELS" and "7 / 10".
    const std::string need =
        std::to_string(mUnlockNeedLevelTextArray[static_cast<size_t>(index) % 6]);
    if (eng::Text* t = mClearLevelText.get()) t->text = "CLEAR " + need + " LEVELS";
    const MainUI* ui = MainUI::mInstance;
    const std::string level = ui && ui->mLevelNumText ? ui->mLevelNumText->text : "";
    if (eng::Text* t = mUnlockLevelText.get()) t->text = level + " / " + need;
  }
}

void ShopPanel::BackToGame() {
  GameSounds::PlayUi(&SoundBank::click, 0.1f);
  SkinManager* skins = SkinManager::mInstance.get();
  if (skins) {
    skins->ShowTip();
    if (eng::Object* root = skins->mSkinRoot.get()) root->setActive(false);
  }
  if (MainUI* ui = MainUI::mInstance) ui->object().setActive(true);
  if (BattleController* battle = BattleController::mInstance)
    if (eng::Object* root = battle->mBattleRoot.get()) root->setActive(true);
}

void ShopPanel::UseCurrentCannonToStart() {
  SkinManager* skins = SkinManager::mInstance.get();
  Skin* skin = skins ? skins->SkinAt(skins->mCurrentTabelIndex) : nullptr;
  if (!skin || !skin->mIsUnlocked) return;
  // Set before the save, which stores it, and before BackToGame, whose ShowTip then stops counting
  // this skin as new.
  skin->mIsUsed = true;
  skins->SkinAddData();
  if (GameController* game = GameController::mInstance)
    game->ChangeCannon(skins->mCurrentTabelIndex);
  BackToGame();
}

void ShopPanel::LookAd() {
  GameSounds::PlayUi(&SoundBank::click, 0.1f);
  AdManager* ads = AdManager::mInstance;
  if (!ads) return;
  // The video pays for the skin selected now, whatever the carousel shows
  // when it closes.
  const SkinManager* skins = SkinManager::mInstance.get();
  // Without a manager the index is -1, for which SkinAt finds no skin, so nothing is unlocked.
  const int index = skins ? skins->mCurrentTabelIndex : -1;
  eng::Ref<ShopPanel> self(this);
  ads->ShowRewardVideo(
      nullptr, [] { Notice::Say(kNoVideoNotice); },
      [self, index] {
        if (self) self->PlayRewardClose(index);
      },
      "ChestReward");
}

void ShopPanel::PlayRewardClose(int index) {
  SkinManager* skins = SkinManager::mInstance.get();
  Skin* skin = skins ? skins->SkinAt(index) : nullptr;
  // Only a skin whose level is reached is for sale.
  if (skin && skin->mIsCanLookAdUnlock) {
    skin->mIsUnlocked = true;
    skins->SkinAddData();
  }
  // Redraws for the skin selected now, which may differ from the one just paid for.
  if (skins) ChangeShopPanelState(skins->mCurrentTabelIndex);
}

}  // namespace crumble
