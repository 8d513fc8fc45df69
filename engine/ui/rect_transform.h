// Screen-space UI layout. A Canvas covers the screen at a reference
// resolution scaled to the window; RectTransforms place rectangles inside
// their parent's rectangle with anchors, a pivot, a size and an offset.
// Positions are pixels with the origin at the bottom left of the screen.
#pragma once

#include <array>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace eng {

class Canvas : public Behaviour<Canvas> {
 public:
  Canvas() { keepListedIn(kListedCanvases); }
  Vec2 referenceResolution{1080.0f, 1920.0f};
  /// 0 matches the width, 1 the height, between: a blend in log space.
  float matchWidthOrHeight = 0.5f;
  /// Canvases with a higher order draw on top and take pointer hits first.
  int sortingOrder = 0;

  /// Canvas units to screen pixels for the current screen size.
  float scaleFactor() const;
  /// The canvas rectangle in canvas units (the screen divided by the scale).
  Vec2 size() const;

 protected:
  /// A canvas brings the event system with it.
  void awake() override;
};

struct Rect {
  Vec2 min{0.0f};
  Vec2 max{0.0f};
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  bool contains(Vec2 p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
};

class RectTransform : public Behaviour<RectTransform> {
 public:
  Vec2 anchorMin{0.5f};
  Vec2 anchorMax{0.5f};
  Vec2 pivot{0.5f};
  Vec2 sizeDelta{100.0f};       ///< canvas units; the size when both anchors meet
  Vec2 anchoredPosition{0.0f};  ///< canvas units from the anchors' reference point to the pivot

  /// Stretches over the whole parent.
  void stretch();
  /// The rectangle in canvas units, before this object's scale and rotation.
  Rect localRect() const;
  /// Four corners in screen pixels: bottom-left, top-left, top-right, bottom-right,
  /// with the object's scale and z rotation (around the pivot) and those of its parents.
  std::array<Vec2, 4> worldCorners() const;
  /// True when the screen point lies inside the rectangle's corners.
  bool containsScreenPoint(Vec2 pixel) const;
  /// The canvas this rectangle lives on, or nullptr.
  Canvas* canvas() const;

 private:
  /// Maps a point in this rectangle's canvas units to screen pixels.
  Vec2 toScreen(Vec2 canvasPoint) const;
};

}  // namespace eng
