// The UI event system: which widget a finger is over, clicks on release, and
// keyboard focus for text fields. Widgets on canvases with a higher sorting
// order, and later in the hierarchy, are on top.
#pragma once

#include <map>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/ui/widgets.h"

namespace eng {

class Engine;
class Graphic;
class Button;
class InputField;

class EventSystem {
 public:
  explicit EventSystem(Engine& engine);
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;
  static EventSystem& of(Engine& engine);

  /// True when finger `fingerId` is over a widget that takes pointer hits.
  bool isPointerOverGameObject(int fingerId) const;
  /// Widgets under a screen point that take hits, top-most first.
  std::vector<Graphic*> raycastAll(Vec2 screenPoint) const;
  /// The button a press at the point would reach, or nullptr.
  Button* buttonAt(Vec2 screenPoint) const;
  InputField* focusedField() const { return focused_.get(); }

  /// A button a tap can reach now and the screen rectangle (pixels) of the
  /// widgets under it that take its taps.
  struct TouchTarget {
    Button* button;
    Vec2 lo, hi;
  };
  /// Every button a tap can reach now: shown, interactable and the one a
  /// tap at its middle reaches (not under another widget).
  std::vector<TouchTarget> touchTargets() const;

  /// Runs once per frame, before the updates (a frame hook does this).
  void process();

 private:
  Engine& engine_;
  int hookId_;
  std::map<int, Ref<Button>> pressed_;
  Ref<InputField> focused_;
};

}  // namespace eng
