/*
 * Runs the skin carousel and keeps the per-skin flags in step with the account. A touch passes
 * from update to CheckOperationMove, which shifts the row and blends the sizes, and its release to
 * CheckOperationUp, which settles on a skin and has the shop redraw. Dragging works from two
 * stored bases, the row's resting position and each skin's resting scale, so whatever moves or
 * resizes the skins must refresh them. ShowTip picks the skin to advertise, and ShowUp opens the
 * carousel on it.
 */
#include "game/skins/skin_manager.h"

#include <cmath>

#include "engine/physics/physics_world.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "game/boot/main_ui.h"
#include "game/save/account_values.h"
#include "game/save/data_manager.h"
#include "game/shooting/player_controller.h"
#include "game/skins/shop_panel.h"

namespace crumble {

// Returns nullptr outside the list, so callers may pass a neighbour's index or -1 and test the
// result.
Skin* SkinManager::SkinAt(int index) const {
  if (index < 0 || index >= static_cast<int>(mSkinTabel.size())) return nullptr;
  return mSkinTabel[static_cast<size_t>(index)].get();
}

void SkinManager::start() {
  mInstance = this;
  // Loaded before ShowTip, which judges by these flags; on the defaults no skin would count as
  // new.
  SkinGetData();
  ShowTip();
  mCurrentTabelIndex = 0;
  SetTabelScale(false);
  if (eng::Object* root = mSkinRoot.get()) root->setActive(false);
  // Each skin is placed from the one before it, so the loop must go upwards from 1.
  for (size_t i = 1; i < mSkinTabel.size(); ++i)
    if (Skin* s = mSkinTabel[i].get(); s && mSkinTabel[i - 1])
      s->transform().setPosition(mSkinTabel[i - 1]->transform().position() +
                                 eng::Vec3(mTabelSpace, 0, 0));
  if (eng::Transform* top = mSkinTabelTop.get()) mSkinTableTopInitPos = top->position();
  GetTabelScale();
}

void SkinManager::onDestroy() {
  // Clears the pointer only if it is still this one, so a manager that started later keeps its
  // place.
  if (mInstance.get() == this) mInstance = nullptr;
}

void SkinManager::update() {
  const eng::Input& input = engine().input();
  if (input.touchCount() != 1) return;
  const eng::Touch& t = input.touch(0);
  const eng::Vec3 screen(t.position.x, t.position.y, 0.0f);
  if (t.phase == eng::TouchPhase::Began) {
    mPressX = t.position.x;
    mSwiping = false;
  }
  // On a screen 1080 pixels wide the finger must go 43.2 pixels. Once reached, the swipe holds
  // until the next press, even if the finger comes back.
  if (std::fabs(t.position.x - mPressX) >= kSwipeStart * input.screenSize().x) mSwiping = true;
  if (t.phase == eng::TouchPhase::Moved && mSwiping) {
    eng::Camera* cam = eng::Camera::main(engine());
    CheckOperationMove(cam ? cam->screenPointToRay(t.position) : eng::Ray{}, screen);
  }
  if (t.phase == eng::TouchPhase::Ended) CheckOperationUp();
}

void SkinManager::CheckOperationMove(const eng::Ray&, const eng::Vec3& screen_position) {
  eng::Camera* cam = eng::Camera::main(engine());
  eng::Transform* top = mSkinTabelTop.get();
  if (!cam || !top) return;
  const eng::Ray ray = cam->screenPointToRay({screen_position.x, screen_position.y});
  eng::RaycastHit hit;
  if (!eng::PhysicsWorld::of(engine()).raycast(ray.origin, ray.direction, hit, 1e6f,
                                               1u << kSkinDragLayer))
    return;
  // The first hit of a swipe becomes its origin, so the row starts from rest and does not jump by
  // the distance already covered.
  if (!mLaunch) {
    mLaunch = true;
    mFirstPointPos = hit.point;
  }
  // A finger going 2 units left gives d = -2: the row moves by -0.8, the selected skin shrinks
  // from 1.3 to 1.1 and the next one grows from 0.6 to 0.8.
  const float d = hit.point.x - mFirstPointPos.x;
  top->setPosition(
      {mSkinTableTopInitPos.x + d / 2.5f, mSkinTableTopInitPos.y, mSkinTableTopInitPos.z});
  const float a = d / 10.0f;
  const int c = mCurrentTabelIndex;
  const int n = static_cast<int>(mSkinTabel.size());
  auto scaleOf = [&](int i, float by) {
    // Always added to the stored scale, not to the current one, so the change does not build up
    // from frame to frame.
    if (Skin* s = SkinAt(i); s && i < 6)
      s->transform().setLocalScale(mSkinTableInitScale[static_cast<size_t>(i)] + eng::Vec3(by));
  };
  const float x = top->position().x;
  if (x < mSkinTableTopInitPos.x) {
    scaleOf(c, a);
    if (c < n - 1) scaleOf(c + 1, -a);
  } else if (x > mSkinTableTopInitPos.x) {
    scaleOf(c, -a);
    if (c >= 1) scaleOf(c - 1, a);
  }
}

// Any shift from rest counts as one step, however long the swipe. With a spacing of 2.3, skin 1
// rests at -2.3; released at -2.9, the row settles at -4.6 on skin 2. At either end the index
// stays and the row snaps back. A plain tap moves nothing but still replays the turn and refreshes
// the shop.
void SkinManager::CheckOperationUp() {
  eng::Transform* top = mSkinTabelTop.get();
  const int n = static_cast<int>(mSkinTabel.size());
  if (top) {
    if (top->position().x < mSkinTableTopInitPos.x) {
      if (mCurrentTabelIndex < n - 1) {
        mSkinTableTopInitPos.x -= mTabelSpace;
        ++mCurrentTabelIndex;
      }
      top->setPosition(mSkinTableTopInitPos);
    }
    if (top->position().x > mSkinTableTopInitPos.x) {
      if (mCurrentTabelIndex > 0) {
        mSkinTableTopInitPos.x += mTabelSpace;
        --mCurrentTabelIndex;
      }
      top->setPosition(mSkinTableTopInitPos);
    }
  }
  GetTabelScale();
  SetTabelScale(true);
  if (Skin* s = SkinAt(mCurrentTabelIndex))
    if (eng::Animator* a = s->mAni.get()) a->play("rotate", 0, 0.0f);
  if (ShopPanel* shop = mShopPanel.get()) shop->ChangeShopPanelState(mCurrentTabelIndex);
  mLaunch = false;
}

void SkinManager::SetTabelScale(bool move) {
  auto& tweens = eng::TweenManager::of(engine());
  eng::Ref<SkinManager> self(this);
  for (int i = 0; i < static_cast<int>(mSkinTabel.size()); ++i) {
    Skin* s = SkinAt(i);
    if (!s) continue;
    const float size = i == mCurrentTabelIndex ? mSelectSize : mUnselectSize;
    if (move)
      tweens.scale(s->transform(), eng::Vec3(size), 0.3f).onComplete([self] {
        if (self) self->GetTabelScale();
      });
    else
      s->transform().setLocalScale(eng::Vec3(size));
  }
}

void SkinManager::GetTabelScale() {
  for (size_t i = 0; i < mSkinTabel.size() && i < mSkinTableInitScale.size(); ++i)
    if (Skin* s = mSkinTabel[i].get()) mSkinTableInitScale[i] = s->transform().localScale();
}

void SkinManager::SkinGetData() {
  if (!DataManager::mInstance) return;
  // Skin 1 has no ad flag in the account, so this range starts at 2 while the others start at 1.
  // SkinAddData must use the same ranges and keys.
  for (int k = 2; k <= 5; ++k)
    if (Skin* s = SkinAt(k))
      s->mIsCanLookAdUnlock = ReadAccountBool("Account.LookAdPAO" + std::to_string(k));
  for (int k = 1; k <= 5; ++k)
    if (Skin* s = SkinAt(k)) s->mIsUsed = ReadAccountBool("Account.UsedPAO" + std::to_string(k));
  for (int k = 1; k <= 5; ++k)
    if (Skin* s = SkinAt(k))
      s->mIsUnlocked = ReadAccountBool("Account.UnlockedPAO" + std::to_string(k));
}

void SkinManager::SkinAddData() {
  for (int k = 2; k <= 5; ++k)
    if (Skin* s = SkinAt(k))
      WriteAccountBool("Account.LookAdPAO" + std::to_string(k), s->mIsCanLookAdUnlock);
  for (int k = 1; k <= 5; ++k)
    if (Skin* s = SkinAt(k))
      WriteAccountBool("Account.UnlockedPAO" + std::to_string(k), s->mIsUnlocked);
  for (int k = 1; k <= 5; ++k)
    if (Skin* s = SkinAt(k)) WriteAccountBool("Account.UsedPAO" + std::to_string(k), s->mIsUsed);
  // Saved once, after all the flags are written.
  SaveAccountArchive();
}

void SkinManager::ShowTip() {
  MainUI* ui = MainUI::mInstance;
  eng::Object* mark = ui ? ui->mShopTipMark.get() : nullptr;
  // Goes from the last skin down, so the highest new one wins: with 1 and 3 both available and
  // unused, 3 is chosen. The first skin is never considered.
  for (int i = static_cast<int>(mSkinTabel.size()) - 1; i >= 1; --i) {
    const Skin* s = SkinAt(i);
    if (s && (s->mIsCanLookAdUnlock || s->mIsUnlocked) && !s->mIsUsed) {
      mUnlockedIndex = i;
      mCanGetNewSkin = true;
      if (mark) mark->setActive(true);
      return;
    }
  }
  mCanGetNewSkin = false;
  if (mark) mark->setActive(false);
}

void SkinManager::ShowUp() {
  if (eng::Object* root = mSkinRoot.get()) root->setActive(true);
  mLaunch = false;
  ShowTip();
  const PlayerController* player = PlayerController::mInstance;
  // ShowTip has just set both values; mUnlockedIndex may be left from an earlier call, so it
  // counts only when mCanGetNewSkin is true.
  mCurrentTabelIndex = mCanGetNewSkin ? mUnlockedIndex : player ? player->mCurrentCannonId : 0;
  if (ShopPanel* shop = mShopPanel.get()) shop->ChangeShopPanelState(mCurrentTabelIndex);
  // Skin 3 comes to the middle with the row at -6.9.
  mSkinTableTopInitPos = {-mTabelSpace * static_cast<float>(mCurrentTabelIndex), 0, 0};
  if (eng::Transform* top = mSkinTabelTop.get()) top->setPosition(mSkinTableTopInitPos);
  // Sizes are set at once, then recorded, so the first drag starts from the right scales.
  SetTabelScale(false);
  GetTabelScale();
}

}  // namespace crumble
