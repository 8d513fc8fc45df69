// UI widgets: images, texts, buttons, text fields, group opacity and masks.
// They hold state for the renderer and the event system; nothing here draws.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace eng {

/// A named RGBA image that content provides (often generated in code).
struct Sprite {
  std::string name;
  int width = 0;
  int height = 0;
  /// width * height * 4 bytes, rows bottom to top; empty until pixels() has
  /// run the painter of a sprite that has one.
  mutable std::vector<unsigned char> rgba;
  /// Fills rgba when the pixels are first wanted: a generated sprite is
  /// painted only where something draws it (never headless).
  mutable std::function<void(std::vector<unsigned char>&)> paint;
  const std::vector<unsigned char>& pixels() const {
    if (paint) {
      paint(rgba);
      paint = nullptr;
    }
    return rgba;
  }
  /// Pixels kept unstretched at each edge when an image draws it sliced
  /// (corners as they are, edges stretched one way, the middle both).
  float border = 0.0f;
  /// Every pixel inside the border is opaque white (a filled panel, tinted
  /// by the image's colour): a sliced image of it hides what lies behind its
  /// middle, and the middle is painted as plain colour.
  bool solidInside = false;
};
using SpriteRef = std::shared_ptr<const Sprite>;

/// Decides whether a pointer at a screen point may hit this object and the objects under it.
class RaycastFilter {
 public:
  virtual ~RaycastFilter() = default;
  virtual bool isRaycastLocationValid(Vec2 screenPoint) const = 0;
};

/// Anything drawn on a canvas.
class Graphic : public Component {
 public:
  Color color;
  /// Whether the graphic takes pointer hits.
  bool raycastTarget = true;
  /// Opacity from every CanvasGroup above (and on) this object, times color.a.
  float effectiveAlpha() const;

 protected:
  Graphic() = default;
  Graphic(const Graphic&) = default;
};

enum class ImageType { Simple, Filled, Sliced };

struct RenderTexture;

class Image : public Behaviour<Image, Graphic> {
 public:
  SpriteRef sprite;
  /// When set, the image shows what a camera drew into this texture.
  std::shared_ptr<RenderTexture> renderTexture;
  ImageType type = ImageType::Simple;
  /// 0..1; with type Filled the image shows from the left up to this fraction.
  float fillAmount = 1.0f;
  /// With type Sliced: canvas units per sprite pixel of the border.
  float sliceScale = 1.0f;
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text : public Behaviour<Text, Graphic> {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  float fontSize = 48.0f;  ///< canvas units
  TextAnchor alignment = TextAnchor::MiddleCenter;
  bool bold = true;
  /// A dark rim that keeps white text readable over the 3D view.
  bool outline = true;
  /// Draw smaller when the text is wider than its rectangle (a number that
  /// grew a digit), never larger than `fontSize`.
  bool shrinkToFit = false;
};

class Button : public Behaviour<Button> {
 public:
  bool interactable = true;
  std::vector<std::function<void()>> onClick;
  void addListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
  /// Calls the listeners (the event system does this on a click).
  void click();
};

class InputField : public Behaviour<InputField> {
 public:
  std::string text;
  int characterLimit = 0;  ///< 0: no limit
  bool interactable = true;
  std::vector<std::function<void(const std::string&)>> onEndEdit;
  bool isFocused() const { return focused_; }
  void activate();
  /// Ends editing and calls the end-of-edit listeners.
  void deactivate();
  /// Typing: appends UTF-8 text within the limit.
  void type(const std::string& utf8);
  void backspace();

 private:
  bool focused_ = false;
};

/// Opacity and interaction for a whole subtree.
class CanvasGroup : public Behaviour<CanvasGroup> {
 public:
  float alpha = 1.0f;
  bool blocksRaycasts = true;
  bool interactable = true;
};

/// Clips its children to its own rectangle, for pointer hits (and drawing).
/// Derive and override isRaycastLocationValid for other shapes.
class Mask : public Behaviour<Mask>, public RaycastFilter {
 public:
  bool isRaycastLocationValid(Vec2 screenPoint) const override;
};

}  // namespace eng
