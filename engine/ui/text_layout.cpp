#include "engine/ui/text_layout.h"

#include <vector>

#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

namespace eng {

TextMeasure& TextMeasure::of(Engine& engine) {
  return engine.service<TextMeasure>();
}

float TextMeasure::width(const std::string& text, float fontSize) const {
  if (provider_) return provider_(text, fontSize);
  // DejaVu Sans Bold averages about 0.68 em a character; count code points.
  int glyphs = 0;
  for (const unsigned char c : text) glyphs += (c & 0xC0) != 0x80;
  return 0.68f * fontSize * static_cast<float>(glyphs);
}

void HorizontalLayout::arrange() {
  const TextMeasure& measure = TextMeasure::of(engine());
  struct Item {
    RectTransform* rect;
    float width;
  };
  std::vector<Item> items;
  float total = 0.0f;
  for (int i = 0; i < object().childCount(); ++i) {
    Object* child = object().child(i);
    auto* rect = child ? child->getComponent<RectTransform>() : nullptr;
    if (!rect || !child->activeSelf()) continue;
    float width = rect->sizeDelta.x;
    if (const auto* text = child->getComponent<Text>()) {
      if (text->text.empty()) continue;  // an empty text takes no place in the row
      width = measure.width(text->text, text->fontSize);
    }
    if (!items.empty()) total += spacing;
    items.push_back({rect, width});
    total += width;
  }
  float x = -total / 2.0f;
  for (const Item& item : items) {
    // Centred anchors: each child's pivot goes to its slot's middle.
    item.rect->anchorMin = item.rect->anchorMax = {0.5f, 0.5f};
    item.rect->pivot = {0.5f, 0.5f};
    item.rect->sizeDelta.x = item.width;
    item.rect->anchoredPosition.x = x + item.width / 2.0f;
    x += item.width + spacing;
  }
}

}  // namespace eng
