// Named sprites and the shapes the game's UI is drawn from, made in code:
// rounded rectangles, circles, stars, rings. Content registers what it makes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/ui/widgets.h"

namespace eng {

class Engine;

class SpriteRegistry {
 public:
  explicit SpriteRegistry(Engine&) {}
  static SpriteRegistry& of(Engine& engine);
  void add(SpriteRef sprite);
  /// The sprite of that name, or nullptr.
  SpriteRef find(const std::string& name) const;

 private:
  std::map<std::string, SpriteRef> sprites_;
};

/// A white sprite from a signed distance in pixels (negative inside, x and y
/// from the bottom left), with a one-pixel soft edge.
SpriteRef makeShapeSprite(const std::string& name, int width, int height,
                          const std::function<float(float, float)>& distance);
/// One coloured shape of a painted sprite.
struct SpriteLayer {
  std::function<float(float, float)> distance;  ///< signed, in pixels, as for makeShapeSprite
  Color color;
};
/// A coloured sprite: the layers painted in order, each over the ones
/// before, with soft one-pixel edges (tint the image white to keep the colours).
SpriteRef makePaintedSprite(const std::string& name, int width, int height,
                            const std::vector<SpriteLayer>& layers);
/// A white rounded rectangle (tinted by the image colour), antialiased; its
/// border covers the corners, so sliced images keep them round at any size.
SpriteRef makeRoundedRect(const std::string& name, int width, int height, float radius);
/// A white disc.
SpriteRef makeCircle(const std::string& name, int size);
/// A white five-pointed star.
SpriteRef makeStar(const std::string& name, int size);
/// A white ring of the given thickness (fraction of the radius).
SpriteRef makeRing(const std::string& name, int size, float thickness);

}  // namespace eng
