/*
 * Recognises taps on a screen area where no UI element is hit, and runs of quick taps. A finger
 * must both go down and come up inside for update to call onTap.
 */
#include "game/tools/tap_area.h"

#include "engine/scene/engine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace crumble {

// A tap after a longer pause sets the count to 0, so limit 2 takes three quick taps, counted 0, 1,
// 2.
bool TapSeries::Tap(float now, int limit) {
  bool run = false;
  if (now - mLastClickTime <= 0.3f) {
    ++mClickCount;
    run = mClickCount >= limit;
  } else {
    mClickCount = 0;
  }
  mLastClickTime = now;
  return run;
}

bool TapArea::Takes(eng::Vec2 pixel) const {
  const auto* rect = object().getComponent<eng::RectTransform>();
  return rect && rect->containsScreenPoint(pixel) &&
         eng::EventSystem::of(engine()).raycastAll(pixel).empty();
}

void TapArea::update() {
  for (const eng::Touch& t : engine().input().touches()) {
    switch (t.phase) {
      case eng::TouchPhase::Began:
        mPressedInside[t.fingerId] = Takes(t.position);
        break;
      case eng::TouchPhase::Ended: {
        const auto it = mPressedInside.find(t.fingerId);
        const bool tap = it != mPressedInside.end() && it->second && Takes(t.position);
        // Forgotten at release, so that a press cannot carry over to a later touch with the same
        // finger id.
        if (it != mPressedInside.end()) mPressedInside.erase(it);
        if (tap && onTap) onTap();
        break;
      }
      case eng::TouchPhase::Canceled:
        mPressedInside.erase(t.fingerId);
        break;
      default:
        break;
    }
  }
}

}  // namespace crumble
