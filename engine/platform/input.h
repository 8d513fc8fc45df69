// Touch and key input for one frame. The desktop app and tests feed it
// between frames (press/move/release per finger, key presses); the frame
// driver ages the phases at the end of each frame.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0.0f};       // pixels, origin bottom-left
  Vec2 deltaPosition{0.0f};  // pixels since the last frame
  TouchPhase phase = TouchPhase::Began;
  /// Released in the frame it began (a quick click): it ends in the next frame.
  bool endsNextFrame = false;
};

/// Key codes: printable keys are their lower-case ASCII code.
namespace key {
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Return = 13;
inline constexpr int Backspace = 8;
inline constexpr int F1 = 0x1001;
inline constexpr int F2 = 0x1002;
inline constexpr int F12 = 0x100c;
}  // namespace key

class Input {
 public:
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& touch(int index) const { return touches_[static_cast<size_t>(index)]; }
  const std::vector<Touch>& touches() const { return touches_; }
  /// True when `code` went down during this frame.
  bool keyDown(int code) const { return keysDown_.count(code) != 0; }
  /// Text typed this frame (UTF-8), for focused text fields.
  const std::string& typedText() const { return typed_; }

  Vec2 screenSize() const { return screenSize_; }
  void setScreenSize(Vec2 pixels) { screenSize_ = pixels; }

  // Feeding, between frames.
  void pressFinger(int fingerId, Vec2 position);
  void moveFinger(int fingerId, Vec2 position);
  void releaseFinger(int fingerId, Vec2 position);
  void cancelFinger(int fingerId);
  void pressKey(int code) { keysDown_.insert(code); }
  void typeText(const std::string& utf8) { typed_ += utf8; }

  /// Frame driver, after the frame: removes ended touches, turns began and
  /// moved into stationary (or ended, for a touch released as it began),
  /// forgets this frame's keys and text.
  void endFrame();

 private:
  Touch* find(int fingerId);
  std::vector<Touch> touches_;
  std::set<int> keysDown_;
  std::string typed_;
  Vec2 screenSize_{1080.0f, 1920.0f};
};

}  // namespace eng
