// Small visual components for scenes: a group fader, rotators, an inverted
// hit mask, a debug sphere, screenshot keys, and geometry tests.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace crumble {

class ShowHideImage : public eng::Behaviour<ShowHideImage> {
 public:
  float UI_Alpha = 1.0f;
  float alphaSpeed = 2.0f;
  eng::Ref<eng::CanvasGroup> canvasGroup;

  void UI_FadeIn_Event();
  void UI_FadeOut_Event();
  void ToHideThis();
  void ChangeColor();

 protected:
  void start() override { canvasGroup = object().getComponent<eng::CanvasGroup>(); }
  void update() override { ChangeColor(); }
};

class ImageRotate : public eng::Behaviour<ImageRotate> {
 public:
  eng::Ref<eng::Transform> mTransform;
  eng::Vec3 mSpeed{0.0f};
  bool mUseAngle = true;

 protected:
  void update() override;
};

class RotateObject : public eng::Behaviour<RotateObject> {
 public:
  bool mIsRotateLeft = false;
  bool mIsRotateRight = false;
  float mIsRotateSpeed = 60.0f;
  void RotateLeftWithSpeed(float speed) {
    mIsRotateLeft = true;
    mIsRotateSpeed = speed;
  }
  void RotateRightWithSpeed(float speed) {
    mIsRotateRight = true;
    mIsRotateSpeed = speed;
  }

 protected:
  void update() override;
};

class RotateSelf : public eng::Behaviour<RotateSelf> {
 public:
  eng::Ref<eng::Transform> mAroundWhere;
  eng::Vec3 mAxe{0.0f, 1.0f, 0.0f};
  float mSpeed = 10.0f;  ///< degrees per frame

 protected:
  void update() override;
};

/// Hits only outside its rectangle: the spotlight of a tutorial lets taps through its hole.
class HoleImageMask : public eng::Behaviour<HoleImageMask, eng::Mask> {
 public:
  bool isRaycastLocationValid(eng::Vec2 screenPoint) const override;
};

/// A wire sphere drawn in the debug overlay (when the overlay is switched on).
class DrawShpere : public eng::Behaviour<DrawShpere> {
 public:
  eng::Color mColor{1, 0, 0, 1};
  float mRadius = 0.5f;
  /// The desktop's --debug flag switches the overlay on.
  static inline bool sDebugOverlay = false;

 protected:
  void lateUpdate() override;
};

class TakeScreenShot : public eng::Behaviour<TakeScreenShot> {
 public:
  int mTakeKey = 0;  ///< no key
  int mSize = 1;

 protected:
  void update() override;
};

class TakeTransparentScreenShot : public eng::Behaviour<TakeTransparentScreenShot> {
 public:
  int mTakeKey = 0;
  int mSize = 1;
  eng::Ref<eng::Camera> mCamera;

 protected:
  void update() override;
};

/// "Screenshot_" + local time as yyyy_MM_dd_HH_mm_ss + ".png".
std::string ScreenshotFileName();

class UtilityManager {
 public:
  static bool IsInLayerMask(const eng::Object& obj, unsigned layerMask);
  static eng::Vec3 V3RotateAround(const eng::Vec3& source, const eng::Vec3& axis, float angle);
  static bool IsRectTransformOverlap(const eng::RectTransform& rect1,
                                     const eng::RectTransform& rect2);
};

}  // namespace crumble
