/*
 * Answers what the renderer and event system ask of widgets: opacity, clicks, text editing and
 * mask hits. An InputField takes text only between activate and deactivate, and a line break typed
 * into it ends the editing too.
 */
#include "engine/ui/widgets.h"

#include "engine/scene/object.h"
#include "engine/ui/rect_transform.h"

namespace eng {

float Graphic::effectiveAlpha() const {
  float a = color.a;
  for (const Object* o = &object(); o; o = o->parent())
    for (const CanvasGroup* g : o->getComponents<CanvasGroup>())
      if (g->enabled()) a *= g->alpha;
  return a;
}

void Button::click() {
  const auto listeners = onClick;  // a listener may change the list
  for (const auto& fn : listeners)
    if (fn) fn();
}

void InputField::activate() {
  if (interactable) focused_ = true;
}

void InputField::deactivate() {
  if (!focused_) return;
  // Cleared before the listeners run, so one that calls deactivate again returns at once instead
  // of recursing.
  focused_ = false;
  const auto listeners = onEndEdit;
  for (const auto& fn : listeners)
    if (fn) fn(text);
}

void InputField::type(const std::string& utf8) {
  if (!focused_) return;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : 4;
    if (c == '\n' || c == '\r') {
      deactivate();
      return;
    }
    // The limit counts characters, not bytes: continuation bytes are skipped, so a two-byte letter
    // counts once. Recounted for each character because text grows in this loop.
    size_t count = 0;
    for (size_t k = 0; k < text.size(); ++k)
      count += (static_cast<unsigned char>(text[k]) & 0xc0) != 0x80;
    if (characterLimit > 0 && static_cast<int>(count) >= characterLimit) return;
    text += utf8.substr(i, len);
    i += len;
  }
}

void InputField::backspace() {
  if (!focused_ || text.empty()) return;
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) --i;
  text.erase(i);
}

bool Mask::isRaycastLocationValid(Vec2 screenPoint) const {
  const RectTransform* r = object().getComponent<RectTransform>();
  return !r || r->containsScreenPoint(screenPoint);
}

}  // namespace eng
