/*
 * Carries the game from its first scene to the main one and drives the loading screen on the way.
 * StartUp writes the launch count in awake and then loads the loading scene, where LoadGame reads
 * that count, starts the bar and loads the main scene. LoadingUI holds the bar's current value,
 * which its tween both reads and writes, and it doubles as the waiting mask of a purchase.
 */
#include "game/boot/start_up.h"

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_tweens.h"
#include "game/save/data_manager.h"
#include "game/save/string_manager.h"
#include "game/services/af_manager.h"

namespace crumble {

void StartUp::awake() {
  eng::Log::info("path: " + DataManager::SaveFolder().parent_path().string());
  eng::Preferences& prefs = engine().prefs();
  const std::string today = prefs.getString("Today");
  int count = prefs.getInt("StartUp", 0);
  if (today == StringManager::getDateDayString()) {
    count = eng::saturatingAdd(count, 1);  // a counter read from a file never wraps
  } else {
    prefs.setString("Today", StringManager::getDateDayString());
    // The first launch of another day starts over at 1, so a third launch on the same day stores
    // 3.
    count = 1;
  }
  prefs.setInt("StartUp", count);
  if (!prefs.hasKey("mInstallDate"))
    prefs.setString("mInstallDate", StringManager::getDateString());
}

void StartUp::start() {
  engine().scenes().loadSceneAsync("LoadGame", eng::LoadSceneMode::Single);
}

void LoadingUI::UpdatePercent(float percent) {
  mCurrentPercent = percent;
  if (eng::Image* bar = mLoadingProgress.get()) bar->fillAmount = percent;
}

void LoadingUI::UpdateLoadUIProgress(float percent, const std::string&) {
  auto& tweens = eng::TweenManager::of(engine());
  // An earlier run towards another target is stopped first, or two tweens would write the same
  // bar.
  tweens.kill("loading_percent_target");
  // The speed is in bar lengths per second, so going from 0 to 0.99 at speed 1 takes 0.99 seconds.
  // A speed of zero or less gives no duration instead of a division by zero.
  const float duration = mLoadUISpeed > 0.0f ? (percent - mCurrentPercent) / mLoadUISpeed : 0.0f;
  eng::Ref<LoadingUI> self(this);
  tweens
      .to([self] { return self ? self->mCurrentPercent : 0.0f; },
          [self](float v) {
            if (self) self->UpdatePercent(v);
          },
          percent, duration)
      .setId("loading_percent_target")
      .setTarget(this);
}

void LoadingUI::ShowLoadingUI() {
  if (mLoadingRoot) mLoadingRoot->setActive(true);
  if (mLoadingCamera) mLoadingCamera->object().setActive(true);
  object().setActive(true);
}

void LoadingUI::HideLoadingUI() {
  if (mLoadingRoot) mLoadingRoot->setActive(false);
  if (mLoadingCamera) mLoadingCamera->object().setActive(false);
  object().setActive(false);
}

// Shows the circle in place of the loading screen, with a limit of 20 seconds after which the mask
// closes by itself.
void LoadingUI::BuySomething() {
  object().setActive(true);
  if (mLoadingRoot) mLoadingRoot->setActive(false);
  if (mCircleRoot) mCircleRoot->setActive(true);
  if (mLoadingCamera) mLoadingCamera->object().setActive(false);
  auto& tweens = eng::TweenManager::of(engine());
  // Drops the limit of an earlier purchase, which would otherwise close this one's mask too soon.
  tweens.kill("LoadingPanel_ShowBuyMask");
  eng::Ref<LoadingUI> self(this);
  auto& seq = tweens.sequence();
  seq.appendInterval(20.0f).appendCallback([self] {
    if (self) self->BuySuccessOrFaild();
  });
  seq.setId("LoadingPanel_ShowBuyMask");
}

void LoadingUI::BuySuccessOrFaild() {
  // Ends the wait also when the result comes before the limit, so the old timer cannot hide the
  // object later.
  eng::TweenManager::of(engine()).kill("LoadingPanel_ShowBuyMask");
  object().setActive(false);
}

void LoadGame::start() {
  if (AFManager* af = AFManager::mInstance) af->Tracking_RichEvent("qtbx_progress_ready");
  LoadingUI* ui = LoadingUI::mInstance;
  if (ui) {
    ui->UpdatePercent(0.0f);
    if (ui->mLoadingRoot) ui->mLoadingRoot->setActive(true);
    // The speed must be set before the call below, which works out its duration from it at once.
    ui->mLoadUISpeed = mLoadUISpeed;
    ui->UpdateLoadUIProgress(0.99f);
  }
  // Additive keeps the loading scene and its bar on screen while the main scene loads.
  engine().scenes().loadSceneAsync("MainUI", eng::LoadSceneMode::Additive);
  if (engine().prefs().getInt("StartUp", 0) == 0 && ui) {
    // The loading scene started on its own (no first scene): a black screen.
    if (ui->mLoadingRoot) ui->mLoadingRoot->setActive(false);
    if (eng::Image* bg = ui->mLoadingBG.get()) {
      bg->object().setActive(true);
      bg->color = {0, 0, 0, 1};
    }
  }
}

}  // namespace crumble
