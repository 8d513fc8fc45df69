/*
 * Turns taps on the rating prompt into a report, a store link and the closing of the panel. A tap
 * recolours the star row and is reported; four or five stars go straight on to the store step and
 * the closing step, while a lower rating leaves the prompt open until the back button is used.
 * Both ways of closing end in HandBackNoThanks, which changes the result panel only if
 * mCanShowNothanks was set.
 */
#include "game/rewards/rate_game_panel.h"

#include <cctype>

#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "game/boot/main_ui.h"
#include "game/rewards/settle_panel.h"
#include "game/services/af_manager.h"
#include "game/services/game_sounds.h"
#include "game/services/platform_services.h"
#include "game/tools/visual_helpers.h"

namespace crumble {

bool RateGamePanel::IsPackageName(const std::string& id) {
  int parts = 0;
  size_t at = 0;
  // The <= gives a trailing dot one more pass, in which the empty last part is refused; an empty
  // id fails the same way. For "a.b" the parts end at 1 and 3, then `at` becomes 4 and the loop
  // stops with two parts.
  while (at <= id.size()) {
    const size_t dot = std::min(id.find('.', at), id.size());
    if (dot == at || !std::isalpha(static_cast<unsigned char>(id[at]))) return false;
    for (size_t k = at; k < dot; ++k) {
      const unsigned char c = static_cast<unsigned char>(id[k]);
      if (c >= 0x80 || !(std::isalnum(c) || c == '_')) return false;
    }
    ++parts;
    at = dot + 1;
  }
  return parts >= 2;
}

void RateGamePanel::ShowRateGame() {
  object().setActive(true);
  for (const auto& star : mStarList)
    if (eng::Image* img = star.get()) img->color = mGrayColor;
  if (auto* fader = object().getComponent<ShowHideImage>()) fader->UI_FadeIn_Event();
}

void RateGamePanel::OnClickStar(int star) {
  GameSounds::PlayUi(&SoundBank::click, 0.1f);
  mStar = star;
  if (AFManager* af = AFManager::mInstance)
    af->Tracking_RichEvent("qtbx_progress_rate", "Rate", std::to_string(star));
  // A tap on star 3 paints indexes 0 to 2 blue and 3 and 4 grey, so a lower second tap also takes
  // colour back.
  for (size_t k = 0; k < mStarList.size(); ++k)
    if (eng::Image* img = mStarList[k].get())
      img->color = static_cast<int>(k) < star ? mBlueColor : mGrayColor;
  if (star > 3) {
    OnClickSubmit();
    OnClickBack();
  }
}

void RateGamePanel::OnClickSubmit() {
  const std::string id = mIDAsset ? mIDAsset->mAPP_ID : "";
  // The id comes from the build's identity asset; only a well-formed
  // application id goes into the link the phone opens.
  if (IsPackageName(id))
    PlatformServices::get().bridge->openUrl("market://details?id=" + id);
  else
    eng::Log::error("rate prompt: the store id \"" + id +
                    "\" is not an application id; no store page opens");
  object().setActive(false);
  HandBackNoThanks();
}

void RateGamePanel::OnClickBack() {
  // The last callback runs a second later, so both test this reference instead of using `this`,
  // which may be gone by then.
  eng::Ref<RateGamePanel> self(this);
  eng::TweenManager::of(engine())
      .sequence()
      .appendCallback([self] {
        if (self)
          if (auto* fader = self->object().getComponent<ShowHideImage>()) fader->UI_FadeOut_Event();
      })
      .appendInterval(1.0f)
      .appendCallback([self] {
        if (!self) return;
        self->object().setActive(false);
        self->HandBackNoThanks();
      });
}

void RateGamePanel::HandBackNoThanks() {
  MainUI* ui = MainUI::mInstance;
  SettlePanel* panel = ui ? ui->mSettlePanel.get() : nullptr;
  if (!panel || !mCanShowNothanks) return;
  // Only while the offer still stands: once its video is up or watched (the
  // offer's button gone), a "No thanks" would open the chest a second time.
  if (!panel->mLookAd || !panel->mLookAd->activeSelf()) return;
  if (eng::Object* no = panel->mNoThanks.get(); no && !no->activeInHierarchy()) no->setActive(true);
}

}  // namespace crumble
