// Text widths for layout, and a row that lays its children out side by side
// from their measured widths (a label, a number, a word, an icon), so text
// of any length never runs into its neighbour.
#pragma once

#include <functional>
#include <string>

#include "engine/scene/component.h"

namespace eng {

class Engine;

/// How wide a text is drawn. The renderer, which holds the font, provides
/// the measure; without one (headless) an estimate from the character count.
class TextMeasure {
 public:
  /// Width in canvas units of `text` drawn at `fontSize` canvas units.
  using Provider = std::function<float(const std::string& text, float fontSize)>;
  explicit TextMeasure(Engine&) {}
  static TextMeasure& of(Engine& engine);
  float width(const std::string& text, float fontSize) const;
  void setProvider(Provider provider) { provider_ = std::move(provider); }

 private:
  Provider provider_;
};

/// `text` with line breaks put in so that no line is wider than `width` at
/// `fontSize`: at spaces, after a '/' (a long path), and inside a word only
/// where the word alone is wider than a line. Breaks already in the text stay.
std::string WrapText(const TextMeasure& measure, const std::string& text, float fontSize,
                     float width);

/// Places the active children of its rectangle in a row, in order,
/// `spacing` canvas units apart, the row centred on the rectangle's centre.
/// A child with a Text is as wide as its text (an empty one is left out);
/// any other keeps its width.
/// Runs in the frame's last phase, just before drawing: a row shown or
/// changed anywhere in the frame (a tween's callback, before the row has
/// started) is drawn in place from its first frame.
class HorizontalLayout : public Behaviour<HorizontalLayout> {
 public:
  float spacing = 16.0f;
  /// Lays the row out now (also called once per frame while enabled).
  void arrange();

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  NotCopied<int> hook_;
};

}  // namespace eng
