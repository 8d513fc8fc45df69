#include "engine/platform/input.h"

#include <algorithm>

namespace eng {

Touch* Input::find(int fingerId) {
  for (Touch& t : touches_)
    if (t.fingerId == fingerId && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled &&
        !t.endsNextFrame)
      return &t;
  return nullptr;
}

void Input::pressFinger(int fingerId, Vec2 position) {
  if (Touch* t = find(fingerId)) {
    t->deltaPosition = position - t->position;
    t->position = position;
    return;
  }
  touches_.push_back({fingerId, position, Vec2(0.0f), TouchPhase::Began});
}

void Input::moveFinger(int fingerId, Vec2 position) {
  Touch* t = find(fingerId);
  if (!t) return;
  t->deltaPosition += position - t->position;
  t->position = position;
  // A touch that began this frame stays Began: the press is the news.
  if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
}

void Input::releaseFinger(int fingerId, Vec2 position) {
  Touch* t = find(fingerId);
  if (!t) return;
  t->deltaPosition += position - t->position;
  t->position = position;
  // A press and release within one frame: let the press be seen first.
  if (t->phase == TouchPhase::Began)
    t->endsNextFrame = true;
  else
    t->phase = TouchPhase::Ended;
}

void Input::cancelFinger(int fingerId) {
  if (Touch* t = find(fingerId)) t->phase = TouchPhase::Canceled;
}

void Input::endFrame() {
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (Touch& t : touches_) {
    t.phase = t.endsNextFrame ? TouchPhase::Ended : TouchPhase::Stationary;
    t.endsNextFrame = false;
    t.deltaPosition = Vec2(0.0f);
  }
  keysDown_.clear();
  typed_.clear();
}

}  // namespace eng
