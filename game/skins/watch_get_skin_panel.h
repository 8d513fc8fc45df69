// The new-skin offer between levels: the newly reached cannon turning in a
// picture of its own (a camera that draws only the display models' layer),
// free at level 5, for a rewarded video at 10, 15, 20 and 25, with a decline
// button that comes after 3 seconds.
#pragma once

#include <vector>

#include "engine/scene/component.h"
#include "engine/ui/widgets.h"

namespace crumble {

/// The layer of the offer's display models: only the offer's camera draws it.
inline constexpr int kSkinPreviewLayer = 13;

class WatchGetSkinPanel : public eng::Behaviour<WatchGetSkinPanel> {
 public:
  eng::Ref<eng::Button> mNoThanks;
  eng::Ref<eng::Object> mNoPlayButton;
  eng::Ref<eng::Object> mPlayButton;
  std::vector<eng::Ref<eng::Object>> mDangong;  ///< entry k - 1 shows skin k
  float mRotateSpeed = 60.0f;                   ///< degrees per second
  eng::Ref<eng::Object> mRTCamera;
  eng::Ref<eng::Object> mPicture;  ///< the image that shows the camera's picture
  eng::Ref<eng::Object> mIconAd;
  bool mIconAdLoop = false;
  float mTimer = 0.0f;

  void ShowUp(bool isNoPlay);
  void WatchToUseSkin();
  void NoThanks();

 protected:
  void start() override;
  void update() override;

 private:
  void PlayRewardClose();
  /// Sizes the camera's picture to the pixels its image covers on this screen.
  void FitPicture();
  /// The display model of the skin on offer, or nullptr.
  eng::Object* Shown() const;
};

}  // namespace crumble
