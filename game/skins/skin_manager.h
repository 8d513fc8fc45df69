// The skin scene's carousel: six cannon skins in a row that the player
// swipes through (one skin per swipe, the selected one larger), the per-skin
// flags (owned, used, unlockable by an ad) kept in the account, and the mark
// on the HUD's shop button when a skin is new.
#pragma once

#include <array>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/single_instance.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"

namespace crumble {

class ShopPanel;

class Skin : public eng::Behaviour<Skin> {
 public:
  bool mIsUsed = false;
  bool mIsUnlocked = false;
  bool mIsCanLookAdUnlock = false;
  eng::Ref<eng::Animator> mAni;
};

/// The layer of the carousel's drag surface (ray casts of the swipe see only it).
inline constexpr int kSkinDragLayer = 12;

class SkinManager : public eng::Behaviour<SkinManager> {
 public:
  /// Set when the component starts, cleared when it is destroyed.
  static inline eng::Ref<SkinManager> mInstance;

  eng::Ref<eng::Transform> mSkinTabelTop;
  std::vector<eng::Ref<Skin>> mSkinTabel;
  float mTabelSpace = 3.0f;
  int mCurrentTabelIndex = 0;
  float mSelectSize = 1.0f;
  float mUnselectSize = 0.5f;
  eng::Vec3 mSkinTableTopInitPos{0.0f};
  eng::Vec3 mFirstPointPos{0.0f};
  eng::Ref<eng::Object> mSkinRoot;
  eng::Ref<ShopPanel> mShopPanel;
  bool mCanGetNewSkin = false;
  int mUnlockedIndex = 0;

  void ShowUp();
  void ShowTip();
  void SkinGetData();
  void SkinAddData();
  void SetTabelScale(bool move);
  void GetTabelScale();
  void CheckOperationMove(const eng::Ray& ray, const eng::Vec3& screen_position);
  void CheckOperationUp();
  /// A swipe moves the carousel only once the finger has gone this share of
  /// the screen's width from where it pressed: a tap that slips a few pixels
  /// (on a button, say) is a tap.
  static constexpr float kSwipeStart = 0.04f;

  /// Skin `index`, or nullptr when there is none.
  Skin* SkinAt(int index) const;

 protected:
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  bool mLaunch = false;
  std::array<eng::Vec3, 6> mSkinTableInitScale{};
  float mPressX = 0.0f;   ///< where the finger pressed (pixels)
  bool mSwiping = false;  ///< the finger has gone far enough to swipe
};

}  // namespace crumble
