// The shop under the skin carousel: for the selected skin, owned (start with
// it), unlockable by watching an ad, or locked with the levels still to
// clear; and the way back to the game. It holds the level each skin needs.
#pragma once

#include <array>

#include "engine/scene/component.h"
#include "engine/ui/widgets.h"

namespace crumble {

class ShopPanel : public eng::Behaviour<ShopPanel> {
 public:
  eng::Ref<eng::Text> mClearLevelText;
  eng::Ref<eng::Text> mUnlockLevelText;
  eng::Ref<eng::Object> mLookAdImage;
  eng::Ref<eng::Object> mHaveImage;
  eng::Ref<eng::Object> mLockImage;
  std::array<int, 6> mUnlockNeedLevelTextArray{0, 5, 10, 15, 20, 25};

  void ChangeShopPanelState(int index);
  void BackToGame();
  void UseCurrentCannonToStart();
  void LookAd();

 protected:
  void start() override;

 private:
  /// The video for skin `index` was watched to its close: that skin is unlocked.
  void PlayRewardClose(int index);
};

}  // namespace crumble
