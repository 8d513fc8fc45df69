#include "game/boot/back_gesture.h"

#include "engine/scene/engine.h"
#include "engine/ui/widgets.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/boot/setting_panel.h"
#include "game/rewards/rate_game_panel.h"
#include "game/rewards/settle_panel.h"
#include "game/services/platform_services.h"
#include "game/services/vibrate.h"
#include "game/skins/shop_panel.h"
#include "game/skins/skin_manager.h"
#include "game/skins/watch_get_skin_panel.h"
#include "game/tools/test_manager.h"

namespace crumble {

namespace {

bool shown(const eng::Object* o) {
  return o && o->activeInHierarchy();
}

eng::Object* child(const eng::Object& panel, const char* path) {
  const eng::Transform* t = panel.transform().find(path);
  return t ? &t->object() : nullptr;
}

/// Taps the button on `o` if a player could (and `press`): it shows and
/// takes taps. Closed when tapped, Held when the panel has it but not yet.
BackGesture tap(eng::Object* o, bool press) {
  eng::Button* button = o ? o->getComponent<eng::Button>() : nullptr;
  if (!button || !shown(o) || !button->interactable) return BackGesture::Held;
  if (press) button->click();
  return BackGesture::Closed;
}

/// The topmost panel the gesture closes, named in `name`; closed when `press`.
BackGesture answer(bool press, const char*& name) {
  name = nullptr;
  const auto on = [&name](const char* panel, BackGesture answer) {
    name = panel;
    return answer;
  };
  // A full-screen ad lies over everything; it is the ad network's to close.
  if (press && PlatformServices::get().ads) switch (PlatformServices::get().ads->backGesture()) {
      case AdMediationSdk::Back::Closed:
        return on("the ad", BackGesture::Closed);
      case AdMediationSdk::Back::Held:
        return on("the ad", BackGesture::Held);
      case AdMediationSdk::Back::NoAd:
        break;
    }
  MainUI* ui = MainUI::mInstance;
  if (!ui) return BackGesture::Held;  // still starting: there is nothing to go back to yet
  // The testers' panels, opened over the rest.
  eng::Object& hud = ui->object();
  if (auto* tools = hud.getComponent<TestManager>(); tools && shown(tools->mTestPanel.get())) {
    if (press) tools->CloseTestPanel();
    return on("the testers' panel", BackGesture::Closed);
  }
  if (auto* haptics = hud.getComponent<VibrateTest>();
      haptics && shown(haptics->mVibratePanel.get())) {
    if (press) haptics->mVibratePanel->setActive(false);
    return on("the haptics panel", BackGesture::Closed);
  }
  // The panels, topmost first: the rate prompt opens over the result panel.
  if (RateGamePanel* rate = ui->mRateGamePanel.get(); rate && shown(&rate->object()))
    return on("the rating card", tap(child(rate->object(), "Card/Back"), press));
  if (WatchGetSkinPanel* offer = ui->mWatchGetSkinPanel.get(); offer && shown(&offer->object()))
    return on("the new cannon's offer",
              tap(offer->mNoThanks ? &offer->mNoThanks->object() : nullptr, press));
  if (SettingPanel* settings = ui->mSettingPanel.get(); settings && shown(&settings->object()))
    return on("the settings", tap(child(settings->object(), "Card/Close"), press));
  if (SkinManager* skins = SkinManager::mInstance.get(); skins && shown(skins->mSkinRoot.get()))
    return on("the shop",
              tap(skins->mShopPanel ? child(skins->mShopPanel->object(), "Back") : nullptr, press));
  if (SettlePanel* result = ui->mSettlePanel.get(); result && shown(&result->object()))
    return on("the result panel", tap(result->mNoThanks.get(), press));
  // A tower tried from the workshop: back there.
  if (BattleController::sTrial) return on("the tried tower", tap(child(hud, "TrialBack"), press));
  return BackGesture::Nothing;
}

}  // namespace

BackGesture AnswerBackGesture(eng::Engine&, const char** what) {
  const char* name = nullptr;
  const BackGesture answered = answer(true, name);
  if (what) *what = name;
  return answered;
}

const char* TopmostPanel(eng::Engine&) {
  const char* name = nullptr;
  answer(false, name);
  return name;
}

}  // namespace crumble
