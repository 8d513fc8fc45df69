// The hidden tools' gestures: a run of quick taps, and a place that hears
// taps. The place is a rectangle of the UI with nothing drawn
// and no widget, so it never counts as "over the UI". A drag that ends on it
// aims and fires as anywhere else on the scene; only a tap (a touch that
// begins and ends inside it, where no widget is drawn) reaches `onTap`.
#pragma once

#include <functional>
#include <map>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace crumble {

/// A run of taps, each within 0.3 s of the one before: true from the tap
/// after the `limit`-th on (every further quick tap too).
class TapSeries {
 public:
  bool Tap(float now, int limit);

 private:
  float mLastClickTime = 0.0f;
  int mClickCount = 0;
};

class TapArea : public eng::Behaviour<TapArea> {
 public:
  std::function<void()> onTap;

 protected:
  void update() override;
  void onDisable() override { mPressedInside.clear(); }

 private:
  /// Whether the touch is over this area with no widget drawn above it.
  bool Takes(eng::Vec2 pixel) const;
  /// Fingers whose touch began inside, by finger id.
  std::map<int, bool> mPressedInside;
};

}  // namespace crumble
