/*
 * Fades, turns, masks and captures things in a scene, with a few stateless geometry helpers beside
 * them. Fading, turning and screenshot keys run from update, steered by public fields that other
 * code may change between frames; the debug sphere waits for lateUpdate. Both screenshot
 * components take their file name from ScreenshotFileName.
 */
#include "game/tools/visual_helpers.h"

#include <cmath>
#include <ctime>

#include "engine/render/debug_draw.h"
#include "engine/render/screen_capture.h"
#include "engine/scene/engine.h"

namespace crumble {

void ShowHideImage::UI_FadeIn_Event() {
  // Only the target changes here; ChangeColor moves the alpha over later frames, while touches are
  // blocked at once.
  UI_Alpha = 1.0f;
  if (eng::CanvasGroup* g = canvasGroup.get()) g->blocksRaycasts = true;
}

void ShowHideImage::UI_FadeOut_Event() {
  UI_Alpha = 0.0f;
  if (eng::CanvasGroup* g = canvasGroup.get()) g->blocksRaycasts = false;
}

// Clears the alpha but not the target, so with UI_Alpha at 1 the group fades in again from the
// next update.
void ShowHideImage::ToHideThis() {
  if (eng::CanvasGroup* g = canvasGroup.get()) g->alpha = 0.0f;
}

void ShowHideImage::ChangeColor() {
  eng::CanvasGroup* g = canvasGroup.get();
  if (!g || g->alpha == UI_Alpha) return;
  // Covers a share of the remaining gap: at speed 2 and a 0.1 s frame, 0 moves towards 1 as 0.2,
  // then 0.36. The clamp stops a long frame from overshooting.
  const float t = eng::clamp01(alphaSpeed * static_cast<float>(engine().time().deltaTime));
  g->alpha = g->alpha + (UI_Alpha - g->alpha) * t;
  // Such steps shrink without arriving, so the last 0.01 is jumped.
  if (std::fabs(UI_Alpha - g->alpha) <= 0.01f) g->alpha = UI_Alpha;
}

void ImageRotate::update() {
  eng::Transform* t = mTransform.get();
  if (!t) return;
  const eng::Vec3 d = mSpeed * static_cast<float>(engine().time().deltaTime);
  if (mUseAngle)
    t->setLocalEulerAngles(t->localEulerAngles() + d);
  else
    t->rotate(d, eng::Space::Self);
}

void RotateObject::update() {
  // Both flags set means no turn, just as with neither.
  if (mIsRotateLeft == mIsRotateRight) return;
  const float step = mIsRotateSpeed * static_cast<float>(engine().time().deltaTime);
  transform().rotate({0.0f, mIsRotateLeft ? -step : step, 0.0f}, eng::Space::Self);
}

void RotateSelf::update() {
  if (eng::Transform* around = mAroundWhere.get())
    transform().rotateAround(around->position(), mAxe, mSpeed);
}

bool HoleImageMask::isRaycastLocationValid(eng::Vec2 p) const {
  const auto* r = object().getComponent<eng::RectTransform>();
  return !r || !r->containsScreenPoint(p);
}

void DrawShpere::lateUpdate() {
  if (sDebugOverlay)
    eng::DebugDraw::of(engine()).wireSphere(transform().position(), mRadius, mColor);
}

std::string ScreenshotFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "Screenshot_%Y_%m_%d_%H_%M_%S.png", &tm);
  return buf;
}

void TakeScreenShot::update() {
  if (mTakeKey == 0 || !engine().input().keyDown(mTakeKey)) return;
  eng::ScreenCapture::of(engine()).captureScreenshot(
      engine().dataFolder() / "Screenshots" / ScreenshotFileName(), mSize);
}

void TakeTransparentScreenShot::update() {
  if (mTakeKey == 0 || !engine().input().keyDown(mTakeKey)) return;
  eng::Camera* camera = mCamera.get();
  if (!camera) return;
  // Written beside the process (its working folder), replacing a file of the same name.
  eng::ScreenCapture::of(engine()).captureCamera(*camera, ScreenshotFileName(), true, mSize);
}

bool UtilityManager::IsInLayerMask(const eng::Object& obj, unsigned layerMask) {
  // Layer 3 tests the value 8, so a mask of 12 (8 + 4) matches and 4 does not. The layer must be 0
  // to 31 for the shift to be defined.
  return (layerMask & (1u << static_cast<unsigned>(obj.layer()))) != 0;
}

eng::Vec3 UtilityManager::V3RotateAround(const eng::Vec3& source, const eng::Vec3& axis,
                                         float angle) {
  // Turns about the origin; for another pivot, subtract it from the source first and add it back
  // after.
  return eng::angleAxis(angle, axis) * source;
}

bool UtilityManager::IsRectTransformOverlap(const eng::RectTransform& rect1,
                                            const eng::RectTransform& rect2) {
  auto box = [](const eng::RectTransform& r) {
    const auto c = r.worldCorners();
    return eng::Rect{c[0],
                     c[0] + eng::Vec2(std::fabs(c[2].x - c[0].x), std::fabs(c[2].y - c[0].y))};
  };
  const eng::Rect a = box(rect1), b = box(rect2);
  // Strict comparisons: spans 0 to 10 and 10 to 20 only touch, which is no overlap.
  return b.max.x > a.min.x && b.min.x < a.max.x && b.max.y > a.min.y && b.min.y < a.max.y;
}

}  // namespace crumble
