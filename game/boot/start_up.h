// Boot: the first scene's StartUp counts today's launches and notes the
// install date, then replaces itself with the loading scene, whose LoadGame
// reports the start, fills the loading bar of the LoadingUI and loads the
// main scene on top.
#pragma once

#include <memory>

#include "engine/core/single_instance.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"
#include "game/boot/id_asset.h"

namespace crumble {

class StartUp : public eng::Behaviour<StartUp> {
 protected:
  /// Records the launch in the preferences. It runs when the first scene is
  /// built, before any component starts: the analytics service reads the
  /// launch count and the install date when it starts.
  void awake() override;
  /// Loads the loading scene.
  void start() override;
};

class LoadingUI : public eng::Behaviour<LoadingUI>, public eng::SingleInstance<LoadingUI> {
 public:
  eng::Ref<eng::Camera> mLoadingCamera;
  eng::Ref<eng::Object> mLoadingRoot;
  eng::Ref<eng::Image> mLoadingBG;
  eng::Ref<eng::Image> mLoadingProgress;
  eng::Ref<eng::Object> mCircleRoot;
  eng::Ref<eng::Text> mVersionText;
  std::shared_ptr<const IDAsset> mIDAsset;
  float mCurrentPercent = 0.0f;
  float mLoadUISpeed = 10.0f;

  void UpdatePercent(float percent);
  void UpdateLoadUIProgress(float percent, const std::string& step_name = "");
  void ShowLoadingUI();
  void HideLoadingUI();
  void BuySomething();
  void BuySuccessOrFaild();
};

class LoadGame : public eng::Behaviour<LoadGame> {
 public:
  float mLoadUISpeed = 1.0f;

 protected:
  void start() override;
};

}  // namespace crumble
