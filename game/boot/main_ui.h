// The heads-up display of the main scene and the hub that others reach
// through its single instance: it finishes the boot hand-over (unloads the
// loading scene, loads the level and skin scenes, hides the loading
// screen), shows the level numbers, the progress bar and the three
// fire-mode buttons with the special shots held, and opens the result
// panel, the settings panel and the skin scene.
#pragma once

#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/single_instance.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/routine.h"
#include "engine/ui/widgets.h"

namespace crumble {

class SettingPanel;
class SettlePanel;
class RateGamePanel;
class WatchGetSkinPanel;

class MainUI : public eng::Behaviour<MainUI>, public eng::SingleInstance<MainUI> {
 public:
  bool mShowNextLevelText = false;
  eng::Ref<eng::Text> mLevelNumText;
  eng::Ref<eng::Text> mLevelNumText2;
  eng::Ref<eng::Object> mDragToStartImage;
  eng::Ref<eng::Image> mProgress;
  eng::Ref<eng::Object> mProgressGameobject;
  eng::Ref<SettlePanel> mSettlePanel;
  eng::Ref<SettingPanel> mSettingPanel;
  std::vector<eng::Ref<eng::Animator>> mButtonAni;  ///< normal, burst, ray
  eng::Ref<eng::Text> mCurrentConstantText;
  eng::Ref<eng::Text> mCurrentRayText;
  eng::Ref<eng::Image> mCurrentNormalImage;
  eng::Ref<eng::Image> mCurrentConstantImage;
  eng::Ref<eng::Image> mCurrentRayImage;
  /// The burst's and the ray's icons, dimmed while none of that shot is held.
  eng::Ref<eng::Image> mConstantIcon;
  eng::Ref<eng::Image> mRayIcon;
  eng::SpriteRef mNoSprite;
  eng::SpriteRef mHaveSprite;
  eng::SpriteRef mSelectSprite;
  int OnClickCount = 0;
  int mLevelIndex = 1;
  eng::Ref<RateGamePanel> mRateGamePanel;
  bool mRestartGenerateTower = false;
  eng::Ref<eng::Button> mShopButton;
  eng::Ref<eng::Object> mShopTipMark;
  eng::Ref<WatchGetSkinPanel> mWatchGetSkinPanel;
  eng::Ref<eng::Camera> mMainUICamera;
  std::string mLoadStageName;

  void UpdateProgress();
  /// The level number the player sees, as the analytics "Stage" value (empty without a HUD).
  static std::string StageText();
  /// How full the progress bar is (0 without a HUD).
  static float ProgressFill();
  void OpenSettlePanel();
  void UIFade();
  void UIShow();
  void OpenSettingPanel();
  void ChangeSkinScene();
  void ChangeNormal();
  void ChangeConstant();
  void ChangeRay();
  /// Shows the aiming controller's mode and stock on the three mode buttons
  /// (the selected face, the available one, or the empty one).
  void RefreshModeButtons();
  void BackToMainMenu() {}

 protected:
  void start() override;
  void update() override;

 private:
  eng::Routine LoadMainUIFinish();
  /// Plays "UI_MainPanel_shell" from its start on button animator `index`.
  void Shell(int index);
};

}  // namespace crumble
