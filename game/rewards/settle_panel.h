// The result panel of a won level: the verdict on the shots (title, shots
// line, up to three stars), the stars flying into the chest counter, the
// rewarded offer (the missing stars, or the upgrade to the gold chest), the
// chest opening into burst and ray cards, and the way on to the next level.
// StarEvent and StarButtomFlyEvent take the events of the panel's star
// animations.
#pragma once

#include <vector>

#include "engine/animation/animator.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"

namespace crumble {

class SettlePanel : public eng::Behaviour<SettlePanel> {
 public:
  eng::Ref<eng::Text> mShotedBallCountText;
  eng::Ref<eng::Text> mTittleText;
  eng::Ref<eng::Text> mLessThanText;
  int mShotsCount = 15;
  int mStarCount = 0;
  eng::Ref<eng::Text> mStarCountText;
  bool isLaunch = false;
  std::vector<int> mOpenChestNeedStarCount{5, 8, 10, 12, 15};
  eng::Ref<eng::Object> mSmileAni;
  eng::Ref<eng::Object> mLookAd;
  eng::Ref<eng::Object> mNoThanks;
  std::vector<eng::Ref<eng::Animator>> mStarsAni;
  int mAllShots = 0;
  eng::Ref<eng::Animator> mBoxShakeAni;
  eng::Ref<eng::Image> mBoxFillAmount;
  eng::Ref<eng::Animator> mStarShakeAni;
  eng::Ref<eng::Text> mStarBottomText;
  eng::Ref<eng::Object> mBoxOpen;
  eng::Ref<eng::Animator> mCardAni;
  int i = 0;
  eng::Ref<eng::Text> mAdText;
  eng::Ref<eng::Animator> mFlyStarAni;
  eng::Ref<eng::Object> mBottomStarGameobject;
  eng::Ref<eng::Text> mGetConstantText;
  eng::Ref<eng::Text> mGetRayText;
  eng::Ref<eng::Image> mBoxEmptyImage;
  eng::Ref<eng::Image> mBoxFullImage;
  eng::SpriteRef mBoxAshClose, mBoxAshOpen, mBoxGoldClose, mBoxGoldOpen;
  eng::SpriteRef mConstantSprite, mRaySprite;
  eng::Ref<eng::Object> mOneCard;
  eng::Ref<eng::Object> mTwoCard;
  eng::Ref<eng::Image> mOneCardImage;
  eng::Ref<eng::Text> mTwoCardConstantText;
  eng::Ref<eng::Text> mTwoCardRayText;
  int mStarEventTempI = 0;
  bool mIsGetBox = false;

  void ShowUp();
  void SettleFunction();
  void NoThanks();
  void ToNextLevel();
  // The stars and the chest.
  void GetStars(int getStars);
  void GetBox();
  void GetReward();
  void GetConstantCard();
  void GetTwoCard();
  void GetRayCard();
  // The rewarded offer.
  void CanGetAd();
  void CannotGetAd();
  void LookAd();
  void PlayRewardSuccess();
  void PlayRewardClose();
  void PlayRewardFailed();

  /// The stars a chest of level `level` needs (the last level's need beyond it).
  int Need() const;
  /// Bursts from a chest for a player holding `held` (doubled from the gold chest).
  static int ConstantReward(int held, bool gold);
  bool IsUpgrade() const { return mIsUpgrade; }
  bool IsLookAd() const { return mIsLookAd; }

 protected:
  void start() override;
  void update() override;

 private:
  void Show(const eng::Ref<eng::Object>& o, bool on);
  /// The panel as one opening of it knows it: reads empty once that opening
  /// has moved on to the next level, so a step of an older opening's
  /// sequence (a video that closes late, say) can neither grant nor leave again.
  class Opening {
   public:
    explicit Opening(SettlePanel* panel) : panel_(panel), number_(panel->mOpening) {}
    SettlePanel* get() const {
      SettlePanel* p = panel_.get();
      return p && p->mOpening == number_ && !p->mLeft ? p : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    SettlePanel* operator->() const { return get(); }

   private:
    eng::Ref<SettlePanel> panel_;
    int number_;
  };
  int mOpening = 0;    ///< counts the panel's openings
  bool mLeft = false;  ///< this opening has moved on to the next level
  int mStarBottomCount = 0;
  bool mIsUpgrade = false;
  bool mIsLookAd = false;
  bool mIsPlayReward = false;
};

/// Takes the star animations' events for the result panel.
class StarEvent : public eng::Behaviour<StarEvent>, public eng::AnimationEventReceiver {
 public:
  void OnStarMoveFinish();
  void GetPoint30To20();
  void handleAnimationEvent(const std::string& function) override;
};

/// Takes the bottom star group's animation event.
class StarButtomFlyEvent : public eng::Behaviour<StarButtomFlyEvent>,
                           public eng::AnimationEventReceiver {
 public:
  void FlyControllerStarCount();
  void handleAnimationEvent(const std::string& function) override;
};

}  // namespace crumble
