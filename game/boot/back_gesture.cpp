#include "game/boot/back_gesture.h"

#include "engine/scene/engine.h"
#include "engine/ui/widgets.h"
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

/// Taps the button on `o` if a player could: it shows and takes taps.
/// Closed when tapped, Held when the panel has it but not yet.
BackGesture tap(eng::Object* o) {
  eng::Button* button = o ? o->getComponent<eng::Button>() : nullptr;
  if (!button || !shown(o) || !button->interactable) return BackGesture::Held;
  button->click();
  return BackGesture::Closed;
}

}  // namespace

BackGesture AnswerBackGesture(eng::Engine& engine) {
  // A full-screen ad lies over everything; it is the ad network's to close.
  if (PlatformServices::get().ads && PlatformServices::get().ads->backGesture())
    return BackGesture::Closed;
  MainUI* ui = MainUI::mInstance;
  if (!ui) return BackGesture::Held;  // still starting: there is nothing to go back to yet
  // The testers' panels, opened over the rest.
  eng::Object& hud = ui->object();
  if (auto* tools = hud.getComponent<TestManager>(); tools && shown(tools->mTestPanel.get())) {
    tools->CloseTestPanel();
    return BackGesture::Closed;
  }
  if (auto* haptics = hud.getComponent<VibrateTest>();
      haptics && shown(haptics->mVibratePanel.get())) {
    haptics->mVibratePanel->setActive(false);
    return BackGesture::Closed;
  }
  // The panels, topmost first: the rate prompt opens over the result panel.
  if (RateGamePanel* rate = ui->mRateGamePanel.get(); rate && shown(&rate->object()))
    return tap(child(rate->object(), "Card/Back"));
  if (WatchGetSkinPanel* offer = ui->mWatchGetSkinPanel.get(); offer && shown(&offer->object()))
    return tap(offer->mNoThanks ? &offer->mNoThanks->object() : nullptr);
  if (SettingPanel* settings = ui->mSettingPanel.get(); settings && shown(&settings->object()))
    return tap(child(settings->object(), "Card/Close"));
  if (SkinManager* skins = SkinManager::mInstance.get(); skins && shown(skins->mSkinRoot.get()))
    return tap(skins->mShopPanel ? child(skins->mShopPanel->object(), "Back") : nullptr);
  if (SettlePanel* result = ui->mSettlePanel.get(); result && shown(&result->object()))
    return tap(result->mNoThanks.get());
  return BackGesture::Nothing;
}

}  // namespace crumble
