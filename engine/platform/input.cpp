/*
 * Collects touches, keys and text fed between frames and keeps them for one frame. Each feeding
 * call tells the listener, then changes the state; setScreenSize() tells it only of a real change.
 * Touches are looked up by finger through find(), and endFrame() must run once after each frame to
 * age their phases and clear deltas, keys and text.
 */
#include "engine/platform/input.h"

#include <algorithm>

namespace eng {

// Touches that have ended, or will end next frame, are skipped. A finger that lifts and presses
// again within a frame therefore gets a second touch with the same id.
Touch* Input::find(int fingerId) {
  for (Touch& t : touches_)
    if (t.fingerId == fingerId && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled &&
        !t.endsNextFrame)
      return &t;
  return nullptr;
}

void Input::setScreenSize(Vec2 pixels) {
  if (pixels != screenSize_) tell({InputEvent::Kind::Screen, 0, pixels, 0, {}});
  screenSize_ = pixels;
}

void Input::pressKey(int code) {
  tell({InputEvent::Kind::Key, 0, Vec2(0.0f), code, {}});
  keysDown_.insert(code);
}

void Input::typeText(const std::string& utf8) {
  tell({InputEvent::Kind::Text, 0, Vec2(0.0f), 0, utf8});
  typed_ += utf8;
}

// Goes through the normal feeding calls, so a listener set during playback hears the replayed
// events too.
void Input::apply(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Press:
      pressFinger(e.finger, e.position);
      break;
    case InputEvent::Kind::Move:
      moveFinger(e.finger, e.position);
      break;
    case InputEvent::Kind::Release:
      releaseFinger(e.finger, e.position);
      break;
    case InputEvent::Kind::Cancel:
      cancelFinger(e.finger);
      break;
    case InputEvent::Kind::Key:
      pressKey(e.key);
      break;
    case InputEvent::Kind::Text:
      typeText(e.text);
      break;
    case InputEvent::Kind::Screen:
      setScreenSize(e.position);
      break;
  }
}

void Input::pressFinger(int fingerId, Vec2 position) {
  tell({InputEvent::Kind::Press, fingerId, position, 0, {}});
  // A repeated press of a finger still down moves its touch instead of adding a second one.
  if (Touch* t = find(fingerId)) {
    t->deltaPosition = position - t->position;
    t->position = position;
    return;
  }
  touches_.push_back({fingerId, position, Vec2(0.0f), TouchPhase::Began});
}

void Input::moveFinger(int fingerId, Vec2 position) {
  tell({InputEvent::Kind::Move, fingerId, position, 0, {}});
  Touch* t = find(fingerId);
  if (!t) return;
  // Deltas add up over the frame: moves from 10 to 14 and then to 20 leave a delta of 10.
  t->deltaPosition += position - t->position;
  t->position = position;
  // A touch that began this frame stays Began: the press is the news.
  if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
}

void Input::releaseFinger(int fingerId, Vec2 position) {
  tell({InputEvent::Kind::Release, fingerId, position, 0, {}});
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
  tell({InputEvent::Kind::Cancel, fingerId, Vec2(0.0f), 0, {}});
  if (Touch* t = find(fingerId)) t->phase = TouchPhase::Canceled;
}

void Input::endFrame() {
  // Ended touches go before the phases age. In the other order, a quick click turned to Ended
  // below would be erased before any frame saw it.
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
