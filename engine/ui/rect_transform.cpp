/*
 * Lays out rectangles in canvas units and maps them to screen pixels for hit tests. Sizes are
 * resolved by recursion from the parent or canvas, while points travel up through the parents and
 * meet the canvas scale once, at the top. Nothing is cached, so each call reflects the current
 * fields and screen size.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>

#include "engine/scene/engine.h"
#include "engine/ui/event_system.h"

namespace eng {

float Canvas::scaleFactor() const {
  const Vec2 screen = engine().input().screenSize();
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  // With a 1080x1920 reference and a 2160x1920 screen, w is 1 and h is 0; a match of 0.5 gives
  // 2^0.5, about 1.41. In log space, doubling one side and halving the other cancel out to 1.
  const float w = std::log2(screen.x / referenceResolution.x);
  const float h = std::log2(screen.y / referenceResolution.y);
  return std::exp2(w + (h - w) * matchWidthOrHeight);
}

void Canvas::awake() {
  EventSystem::of(engine());
}

Vec2 Canvas::size() const {
  return engine().input().screenSize() / scaleFactor();
}

void RectTransform::stretch() {
  anchorMin = Vec2(0.0f);
  anchorMax = Vec2(1.0f);
  sizeDelta = Vec2(0.0f);
  anchoredPosition = Vec2(0.0f);
}

Canvas* RectTransform::canvas() const {
  return object().getComponentInParent<Canvas>(true);
}

Rect RectTransform::localRect() const {
  // The parent's rectangle, in the parent's own coordinates (origin at its bottom left).
  Vec2 parentSize(0.0f);
  const Object* parent = object().parent();
  const RectTransform* parentRect = parent ? parent->getComponent<RectTransform>() : nullptr;
  if (parentRect) {
    parentSize = parentRect->localRect().size();
  } else if (const Canvas* c =
                 object().getComponent<Canvas>() ? object().getComponent<Canvas>() : canvas()) {
    parentSize = c->size();
  }
  const Vec2 aMin = anchorMin * parentSize;
  const Vec2 aMax = anchorMax * parentSize;
  // For a parent 400 wide, anchors 0 and 1, sizeDelta -20, pivot 0.5 and no offset, the size is
  // 380, the reference 200, and the rectangle runs from 10 to 390. With no parent size, the size
  // is just sizeDelta.
  const Vec2 size = (aMax - aMin) + sizeDelta;
  const Vec2 reference = aMin + (aMax - aMin) * pivot;
  const Vec2 pivotPoint = reference + anchoredPosition;
  Rect r;
  r.min = pivotPoint - size * pivot;
  r.max = r.min + size;
  return r;
}

Vec2 RectTransform::toScreen(Vec2 p) const {
  // Apply this object's scale and z rotation about its pivot, then move into
  // the parent's coordinates, repeat up to the canvas.
  const Rect r = localRect();
  const Vec2 pivotPoint = r.min + r.size() * pivot;
  const Vec3 s = transform().localScale();
  const float angle = glm::radians(transform().localEulerAngles().z);
  Vec2 d = (p - pivotPoint) * Vec2(s.x, s.y);
  d = Vec2(d.x * std::cos(angle) - d.y * std::sin(angle),
           d.x * std::sin(angle) + d.y * std::cos(angle));
  Vec2 inParent = pivotPoint + d;
  const Object* parent = object().parent();
  if (const RectTransform* pr = parent ? parent->getComponent<RectTransform>() : nullptr) {
    const Rect prr = pr->localRect();
    // inParent is measured from the parent's bottom left, but toScreen expects the coordinates of
    // the parent's own localRect, hence the added min.
    return pr->toScreen(prr.min + inParent);
  }
  const Canvas* c = canvas();
  return inParent * (c ? c->scaleFactor() : 1.0f);
}

std::array<Vec2, 4> RectTransform::worldCorners() const {
  const Rect r = localRect();
  const Vec2 size = r.size();
  auto at = [&](Vec2 local) { return toScreen(r.min + local); };
  // The corners go round the perimeter, because containsScreenPoint joins neighbours into edges.
  return {at({0.0f, 0.0f}), at({0.0f, size.y}), at(size), at({size.x, 0.0f})};
}

bool RectTransform::containsScreenPoint(Vec2 p) const {
  const auto c = worldCorners();
  // Inside a convex quad: the point is on the same side of all four edges.
  float sign = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const Vec2 a = c[static_cast<size_t>(i)], b = c[static_cast<size_t>((i + 1) % 4)];
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    // A point on an edge line has no side, so that edge does not decide. The first clear sign sets
    // the side, so a quad mirrored by a negative scale works too.
    if (std::fabs(cross) < 1e-6f) continue;
    if (sign == 0.0f)
      sign = cross;
    else if ((cross > 0.0f) != (sign > 0.0f))
      return false;
  }
  return true;
}

}  // namespace eng
