/*
 * Presents one skin as an offer: a turning model drawn by its own camera into a picture, with
 * buttons to take or decline it. The skin on offer is not stored here but read from the skin
 * manager's mUnlockedIndex each time, so the model and the cannon granted follow that value.
 * Taking it, at once or after a video, and declining it both end in NoThanks, which undoes what
 * ShowUp switched on.
 */
#include "game/skins/watch_get_skin_panel.h"

#include <algorithm>
#include <cmath>

#include "engine/render/camera.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "game/boot/main_ui.h"
#include "game/boot/notice.h"
#include "game/level/game_controller.h"
#include "game/services/ad_manager.h"
#include "game/services/game_sounds.h"
#include "game/skins/shop_panel.h"
#include "game/skins/skin_manager.h"

namespace crumble {

namespace {
void show(eng::Object* o, bool on) {
  if (o) o->setActive(on);
}
// A missing ad manager counts as no video.
bool noVideo() {
  AdManager* ads = AdManager::mInstance;
  return !ads || !ads->HaveRewardVideo();
}
int offered() {
  const SkinManager* skins = SkinManager::mInstance.get();
  return skins ? skins->mUnlockedIndex : 0;
}
}  // namespace

eng::Object* WatchGetSkinPanel::Shown() const {
  // Skin 0 has no display model, so the list starts at skin 1: skin 3 is entry 2, and skin 0 gives
  // -1 and no model.
  const int k = offered() - 1;
  if (k < 0 || k >= static_cast<int>(mDangong.size())) return nullptr;
  return mDangong[static_cast<size_t>(k)].get();
}

void WatchGetSkinPanel::start() {
  if (eng::Button* b = mNoThanks.get()) b->object().setActive(false);
}

void WatchGetSkinPanel::ShowUp(bool isNoPlay) {
  if (eng::Button* b = mNoThanks.get()) b->object().setActive(false);
  mTimer = 0.0f;
  show(mRTCamera.get(), true);
  FitPicture();
  for (const auto& m : mDangong) show(m.get(), false);
  show(Shown(), true);
  if (isNoPlay) {
    show(mNoPlayButton.get(), true);
    show(mPlayButton.get(), false);
  } else {
    mIconAdLoop = true;
    show(mNoPlayButton.get(), false);
    show(mPlayButton.get(), true);
    show(mIconAd.get(), noVideo());
  }
  eng::Ref<WatchGetSkinPanel> self(this);
  // The decline button was hidden above and comes back after 3 seconds; the handle is tested
  // because the panel may be gone by then.
  eng::TweenManager::of(engine()).sequence().appendInterval(3.0f).appendCallback([self] {
    if (self)
      if (eng::Button* b = self->mNoThanks.get()) b->object().setActive(true);
  });
}

void WatchGetSkinPanel::WatchToUseSkin() {
  GameSounds::PlayUi(&SoundBank::click, 0.1f);
  const MainUI* ui = MainUI::mInstance;
  const SkinManager* skins = SkinManager::mInstance.get();
  const ShopPanel* shop = skins ? skins->mShopPanel.get() : nullptr;
  // The level that needs no video comes from the shop's own table, with 5 standing in when there
  // is no shop.
  const int free = shop ? shop->mUnlockNeedLevelTextArray[1] : 5;
  if (ui && ui->mLevelIndex == free) {
    PlayRewardClose();
    return;
  }
  AdManager* ads = AdManager::mInstance;
  if (!ads) return;
  eng::Ref<WatchGetSkinPanel> self(this);
  ads->ShowRewardVideo(
      nullptr,
      [self] {
        // No video came: say so, and show the no-video mark until one is ready.
        Notice::Say(kNoVideoNotice);
        if (self) show(self->mIconAd.get(), true);
      },
      [self] {
        // The skin is granted only from this callback, so a video that fails leaves the offer
        // open.
        if (self) self->PlayRewardClose();
      },
      "ChestReward");
}

void WatchGetSkinPanel::PlayRewardClose() {
  if (MainUI* ui = MainUI::mInstance) show(ui->mShopTipMark.get(), false);
  const int skin = offered();
  if (GameController* game = GameController::mInstance) game->ChangeCannon(skin);
  if (SkinManager* skins = SkinManager::mInstance.get()) skins->mCurrentTabelIndex = skin;
  // Closes last, once the cannon and the carousel's index have been switched.
  NoThanks();
}

void WatchGetSkinPanel::NoThanks() {
  mIconAdLoop = false;
  if (eng::Button* b = mNoThanks.get()) b->object().setActive(false);
  for (const auto& m : mDangong) show(m.get(), false);
  show(mRTCamera.get(), false);
  object().setActive(false);
}

void WatchGetSkinPanel::FitPicture() {
  // A picture larger than its image is squeezed down when drawn (a 512
  // square into 320 pixels on a small screen): the rasteriser pays for both
  // sizes, and the squeeze shimmers. At the image's own size each pixel is
  // read once, and a large screen gets a sharper picture. The size follows
  // the canvas's scale, not the panel's pop-in, so it changes only with the
  // screen.
  eng::Camera* camera = mRTCamera ? mRTCamera->getComponent<eng::Camera>() : nullptr;
  const auto* rect = mPicture ? mPicture->getComponent<eng::RectTransform>() : nullptr;
  const eng::Canvas* canvas = rect ? rect->canvas() : nullptr;
  if (!camera || !camera->targetTexture || !canvas) return;
  const eng::Vec2 pixels = rect->localRect().size() * canvas->scaleFactor();
  auto side = [](float px) {
    // Rounds up to a multiple of 32, so small changes in the image keep the same size: 300.2
    // becomes 301, then 320. The limits turn 20 into 64 and hold anything larger at 1024.
    return std::clamp((static_cast<int>(std::ceil(px)) + 31) / 32 * 32, 64, 1024);
  };
  camera->targetTexture->width = side(pixels.x);
  camera->targetTexture->height = side(pixels.y);
}

void WatchGetSkinPanel::update() {
  // Repeated each frame so that a change of screen size is picked up while the offer is open.
  FitPicture();
  const float dt = static_cast<float>(engine().time().deltaTime);
  if (eng::Object* model = Shown()) {
    eng::Transform& t = model->transform();
    // Scaled by the frame time to keep the speed even: at 60 degrees per second, a frame of 0.02
    // seconds turns the model 1.2 degrees.
    t.setLocalEulerAngles(t.localEulerAngles() + eng::Vec3(0, dt * mRotateSpeed, 0));
  }
  if (!mIconAdLoop) return;
  mTimer += dt;
  // A video can become ready while the player waits, so the mark is checked again every 5 seconds.
  if (mTimer >= 5.0f) {
    show(mIconAd.get(), noVideo());
    mTimer = 0.0f;
  }
}

}  // namespace crumble
