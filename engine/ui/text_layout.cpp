#include "engine/ui/text_layout.h"

#include <algorithm>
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

namespace {

// Length in bytes of the UTF-8 sequence that starts with `c`.
size_t sequenceLength(unsigned char c) {
  return c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
}

// Pieces a line may end after: a word with the spaces after it, or a path
// up to and with one of its '/' (not the one it starts with).
std::vector<std::string> breakPieces(const std::string& paragraph) {
  std::vector<std::string> pieces;
  std::string piece;
  for (size_t i = 0; i < paragraph.size(); ++i) {
    const char c = paragraph[i];
    piece += c;
    const bool spaceEnds = c == ' ' && (i + 1 == paragraph.size() || paragraph[i + 1] != ' ');
    const bool slashEnds = c == '/' && i > 0 && paragraph[i - 1] != ' ';  // not a path's first
    if (spaceEnds || slashEnds) {
      pieces.push_back(std::move(piece));
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

std::string trimEnd(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string WrapText(const TextMeasure& measure, const std::string& text, float fontSize,
                     float width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string line;
    auto fits = [&](const std::string& s) { return measure.width(trimEnd(s), fontSize) <= width; };
    auto endLine = [&] {
      lines.push_back(trimEnd(line));
      line.clear();
    };
    for (std::string piece : breakPieces(text.substr(start, end - start))) {
      if (fits(line + piece)) {
        line += piece;
        continue;
      }
      if (!trimEnd(line).empty()) endLine();
      // A piece wider than a whole line is cut where it reaches the edge.
      while (!fits(piece)) {
        size_t cut = 0;
        for (size_t next = 0; next < piece.size(); next += sequenceLength(piece[next])) {
          const size_t after = next + sequenceLength(piece[next]);
          if (cut > 0 && !fits(piece.substr(0, after))) break;
          cut = after;
        }
        if (cut >= piece.size()) break;
        line = piece.substr(0, cut);
        endLine();
        piece.erase(0, cut);
      }
      line = piece;
    }
    lines.push_back(trimEnd(line));
    start = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

void HorizontalLayout::onEnable() {
  hook_ = engine().addHook(FramePhase::Render, [this] { arrange(); });
}

void HorizontalLayout::onDisable() {
  engine().removeHook(hook_);
  hook_ = 0;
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
