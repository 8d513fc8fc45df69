/*
 * Runs the HUD from boot hand-over to the end of a level. start() seeds the texts from the save
 * and launches a routine that brings in the level and skin scenes over several frames, while
 * update() keeps copying the level number and the shots held into the texts. The mode buttons
 * write the chosen shot into PlayerController, which holds the real state; the sprites here only
 * mirror it. Opening a panel stops aiming through that controller's mIsPause. The controllers are
 * reached through their single instances, which may be null, so their absence is tested before
 * use.
 */
#include "game/boot/main_ui.h"

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_tweens.h"
#include "game/battle/battle_controller.h"
#include "game/battle/level_flow.h"
#include "game/boot/setting_panel.h"
#include "game/boot/start_up.h"
#include "game/save/account_values.h"
#include "game/save/data_manager.h"
#include "game/shooting/player_controller.h"
#include "game/tools/visual_helpers.h"

namespace crumble {

void MainUI::start() {
  if (eng::Image* bar = mProgress.get()) bar->fillAmount = 0.0f;
  startRoutine(LoadMainUIFinish());
  if (mDragToStartImage) mDragToStartImage->setActive(true);
  mShowNextLevelText = true;
  // Without a DataManager the level index keeps its initial 1, so the badges read "1" and "2".
  if (DataManager::mInstance) {
    mLevelIndex = ReadAccountInt("Account.LevelIndex");
    flow::SetCollectedStars(ReadAccountInt("Account.Stars"));
  }
  // The level texts show the saved level at once: the first tower's set-up
  // reports them before the per-frame refresh has run.
  if (mLevelNumText) mLevelNumText->text = std::to_string(mLevelIndex);
  if (mLevelNumText2) mLevelNumText2->text = std::to_string(eng::saturatingAdd(mLevelIndex, 1));
}

// The order matters: the HUD camera is on while scenes are swapped, and goes off, followed by the
// loading screen, only once the level scene is loaded and active.
eng::Routine MainUI::LoadMainUIFinish() {
  auto& scenes = engine().scenes();
  if (eng::Camera* cam = mMainUICamera.get()) cam->object().setActive(true);
  // A refused unload is only logged; the loads below go ahead either way.
  const eng::UnloadRequest unload = scenes.unloadSceneAsync("LoadGame");
  if (!unload.operation) eng::Log::info("Unload loadgame error : " + unload.error);
  co_await eng::EndOfFrame{};
  // Both loads are started before either is waited for, so the two wait loops together last about
  // as long as the slower load, not the sum.
  const auto level = scenes.loadSceneAsync(mLoadStageName, eng::LoadSceneMode::Additive);
  const auto skin = scenes.loadSceneAsync("Skin", eng::LoadSceneMode::Additive);
  co_await eng::EndOfFrame{};
  while (!level->isDone) co_await eng::EndOfFrame{};
  while (!skin->isDone) co_await eng::EndOfFrame{};
  // Placed after the loops so that the level scene is fully loaded when it is looked up by name.
  scenes.setActiveScene(scenes.getSceneByName(mLoadStageName));
  co_await eng::EndOfFrame{};
  if (eng::Camera* cam = mMainUICamera.get()) cam->object().setActive(false);
  if (LoadingUI* loading = LoadingUI::mInstance) loading->object().setActive(false);
}

std::string MainUI::StageText() {
  const MainUI* ui = mInstance;
  return ui && ui->mLevelNumText ? ui->mLevelNumText->text : "";
}

float MainUI::ProgressFill() {
  const MainUI* ui = mInstance;
  return ui && ui->mProgress ? ui->mProgress->fillAmount : 0.0f;
}

// Moves the bar to the share of the goal reached so far. With mDestroyRate 0.5 and
// mCurrentDestroyRate 0.2 the target is 0.4; a goal of zero or less counts as met and fills the
// bar, which also avoids dividing by zero.
void MainUI::UpdateProgress() {
  BattleController* battle = BattleController::mInstance;
  eng::Image* bar = mProgress.get();
  if (!battle || !bar) return;
  auto& tweens = eng::TweenManager::of(engine());
  // A tween from an earlier hit may still be running; two at once would both write fillAmount.
  tweens.kill("currentProgress");
  const float target =
      battle->mDestroyRate > 0.0f ? battle->mCurrentDestroyRate / battle->mDestroyRate : 1.0f;
  eng::fillTween(tweens, *bar, target, 0.25f).setEase(eng::Ease::Linear).setId("currentProgress");
}

void MainUI::OpenSettlePanel() {
  // Settings opened during the win's wait go: the result flow takes over,
  // and the level after it starts in play.
  if (SettingPanel* settings = mSettingPanel.get()) settings->object().setActive(false);
  UIFade();
  PlayerController* player = PlayerController::mInstance;
  if (player) {
    player->mIsPause = true;
    if (eng::TrajectoryLine* line = player->mPointWriter.get()) line->removeLine();
  }
  // Freezes the level badges: update() rewrites them only while this is true, so a change of
  // mLevelIndex during the result flow does not show in them.
  mShowNextLevelText = false;
  // The result panel takes the player to the next level; without one, the
  // next level starts at once.
  if (!flow::OpenResultPanel())
    if (BattleController* battle = BattleController::mInstance) battle->StartNextLevel();
}

// The fader is searched for upwards from each button's image; a button without an image or a fader
// is skipped. UIShow() is the exact counterpart.
void MainUI::UIFade() {
  for (eng::Image* img :
       {mCurrentNormalImage.get(), mCurrentConstantImage.get(), mCurrentRayImage.get()})
    if (img)
      if (auto* fader = img->object().getComponentInParent<ShowHideImage>())
        fader->UI_FadeOut_Event();
}

void MainUI::UIShow() {
  for (eng::Image* img :
       {mCurrentNormalImage.get(), mCurrentConstantImage.get(), mCurrentRayImage.get()})
    if (img)
      if (auto* fader = img->object().getComponentInParent<ShowHideImage>())
        fader->UI_FadeIn_Event();
}

void MainUI::OpenSettingPanel() {
  // Lifted again by the panel's CloseSettingPanel() (unless the level is won) or its Restart().
  if (PlayerController* player = PlayerController::mInstance) player->mIsPause = true;
  if (SettingPanel* panel = mSettingPanel.get()) {
    panel->object().setActive(true);
    // Reads the sound and haptics state afresh, so the indicators are right even if it changed
    // while the panel was closed.
    panel->OpenPanel();
  }
}

// Hides the HUD and the tower before asking for the skin scene; when that is refused, both are
// shown again.
void MainUI::ChangeSkinScene() {
  object().setActive(false);
  if (BattleController* battle = BattleController::mInstance)
    if (battle->mBattleRoot) battle->mBattleRoot->setActive(false);
  if (!flow::ShowSkinScene()) {
    // No skin scene yet: come straight back.
    object().setActive(true);
    if (BattleController* battle = BattleController::mInstance)
      if (battle->mBattleRoot) battle->mBattleRoot->setActive(true);
  }
}

void MainUI::Shell(int index) {
  // Callers pass 0, 1 or 2. A list shorter than that, or an empty slot, just plays nothing.
  if (index < static_cast<int>(mButtonAni.size()))
    if (eng::Animator* a = mButtonAni[static_cast<size_t>(index)].get())
      a->play("UI_MainPanel_shell", 0, 0.0f);
}

// The normal shot has no stock, so unlike the other two modes this switch cannot be refused.
void MainUI::ChangeNormal() {
  Shell(0);
  PlayerController* p = PlayerController::mInstance;
  if (!p) return;
  // The two flags and mFireType describe the same choice and must change together: at most one
  // flag is true, and none for Normal.
  p->mIsRay = false;
  p->mIsConstant = false;
  p->mFireType = FireType::Normal;
  RefreshModeButtons();
}

void MainUI::RefreshModeButtons() {
  const PlayerController* p = PlayerController::mInstance;
  if (!p) return;
  // Selection is tested before stock, so the chosen mode keeps its selected face even at zero
  // held. With Ray chosen, 0 bursts and 2 rays, the faces are available, empty, selected.
  auto face = [&](const eng::Ref<eng::Image>& image, FireType mode, int held) {
    if (eng::Image* i = image.get())
      i->sprite = p->mFireType == mode                    ? mSelectSprite
                  : held >= 1 || mode == FireType::Normal ? mHaveSprite
                                                          : mNoSprite;
  };
  face(mCurrentNormalImage, FireType::Normal, 1);
  face(mCurrentConstantImage, FireType::Constant, p->mCurrentConstant);
  face(mCurrentRayImage, FireType::Ray, p->mCurrentRay);
}

void MainUI::ChangeConstant() {
  Shell(1);
  PlayerController* p = PlayerController::mInstance;
  if (!p) return;
  // With no burst held, the mode, flags and sprites stay untouched; only the normal button's
  // animation plays in addition to this one's.
  if (p->mCurrentConstant <= 0) {
    Shell(0);
    return;
  }
  // These are the faces RefreshModeButtons() would give after the switch; a new face rule has to
  // go into both places and into ChangeRay().
  if (mCurrentConstantImage) mCurrentConstantImage->sprite = mSelectSprite;
  if (mCurrentNormalImage) mCurrentNormalImage->sprite = mHaveSprite;
  if (mCurrentRayImage) mCurrentRayImage->sprite = p->mCurrentRay >= 1 ? mHaveSprite : mNoSprite;
  p->mIsRay = false;
  p->mIsConstant = true;
  p->mFireType = FireType::Constant;
}

void MainUI::ChangeRay() {
  Shell(2);
  PlayerController* p = PlayerController::mInstance;
  if (!p) return;
  // Same refusal as in ChangeConstant(), tested on the ray stock.
  if (p->mCurrentRay <= 0) {
    Shell(0);
    return;
  }
  if (mCurrentRayImage) mCurrentRayImage->sprite = mSelectSprite;
  if (mCurrentNormalImage) mCurrentNormalImage->sprite = mHaveSprite;
  if (mCurrentConstantImage)
    mCurrentConstantImage->sprite = p->mCurrentConstant >= 1 ? mHaveSprite : mNoSprite;
  p->mIsRay = true;
  p->mIsConstant = false;
  p->mFireType = FireType::Ray;
}

void MainUI::update() {
  if (BattleController::Trying()) {
    // A tried tower is no level of the campaign: the badges say what it is
    // and how many shots it has taken.
    if (mLevelNumText) mLevelNumText->text = "Try";
    // Shots of all three kinds are added up: 3 normal, 1 burst and 0 rays read "4".
    if (const PlayerController* p = PlayerController::mInstance; p && mLevelNumText2)
      mLevelNumText2->text = std::to_string(p->mNormalShot + p->mConstantShot + p->mRayShot);
  } else if (mShowNextLevelText && BattleController::mInstance) {
    // Level 7 reads "7" and "8". Once OpenSettlePanel() has cleared the flag, neither branch runs
    // and the last texts stay.
    if (mLevelNumText) mLevelNumText->text = std::to_string(mLevelIndex);
    if (mLevelNumText2) mLevelNumText2->text = std::to_string(eng::saturatingAdd(mLevelIndex, 1));
  }
  if (PlayerController* p = PlayerController::mInstance) {
    if (mCurrentConstantText) mCurrentConstantText->text = std::to_string(p->mCurrentConstant);
    if (mCurrentRayText) mCurrentRayText->text = std::to_string(p->mCurrentRay);
    // Only the alpha is set, so the icon keeps its own tint. It is derived from the stock each
    // frame, so code that spends or grants shots need not touch the icon.
    if (eng::Image* icon = mConstantIcon.get()) icon->color.a = p->mCurrentConstant > 0 ? 1 : 0.3f;
    if (eng::Image* icon = mRayIcon.get()) icon->color.a = p->mCurrentRay > 0 ? 1 : 0.3f;
  }
}

}  // namespace crumble
