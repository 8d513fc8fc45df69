// Touch and key input for one frame. The desktop app and tests feed it
// between frames (press/move/release per finger, key presses); the frame
// driver ages the phases at the end of each frame.
#pragma once

#include <functional>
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
/// The mouse wheel turned a notch away from the user, or towards.
inline constexpr int WheelUp = 0x1101;
inline constexpr int WheelDown = 0x1102;
}  // namespace key

/// One thing fed to the input (for recording a session and playing it back).
struct InputEvent {
  enum class Kind { Press, Move, Release, Cancel, Key, Text, Screen };
  Kind kind = Kind::Press;
  int finger = 0;    ///< finger events
  Vec2 position{0};  ///< finger events: pixels; Screen: the new size in pixels
  int key = 0;       ///< Key
  std::string text;  ///< Text
};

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
  void setScreenSize(Vec2 pixels);

  // Feeding, between frames.
  void pressFinger(int fingerId, Vec2 position);
  void moveFinger(int fingerId, Vec2 position);
  void releaseFinger(int fingerId, Vec2 position);
  void cancelFinger(int fingerId);
  void pressKey(int code);
  void typeText(const std::string& utf8);
  /// Feeds one recorded event as the calls above would.
  void apply(const InputEvent& event);
  /// Hears every event fed from now on (nullptr: nobody).
  void setListener(std::function<void(const InputEvent&)> listener) {
    listener_ = std::move(listener);
  }

  /// Frame driver, after the frame: removes ended touches, turns began and
  /// moved into stationary (or ended, for a touch released as it began),
  /// forgets this frame's keys and text.
  void endFrame();

 private:
  Touch* find(int fingerId);
  void tell(InputEvent e) {
    if (listener_) listener_(e);
  }
  std::function<void(const InputEvent&)> listener_;
  std::vector<Touch> touches_;
  std::set<int> keysDown_;
  std::string typed_;
  Vec2 screenSize_{1080.0f, 1920.0f};
};

}  // namespace eng
