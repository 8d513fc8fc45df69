/*
 * Stores sprites by name and builds sprites from distance functions. The factories only record a
 * name, a size and a paint callback; the pixel loops run when that callback is called. Distances
 * are in pixels, negative inside the shape and positive outside, and coverage fades from full to
 * none over the one pixel around zero.
 */
#include "engine/ui/sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "engine/core/math.h"
#include "engine/scene/engine.h"

namespace eng {

SpriteRegistry& SpriteRegistry::of(Engine& engine) {
  return engine.service<SpriteRegistry>();
}

void SpriteRegistry::add(SpriteRef sprite) {
  // A null sprite is ignored and a repeated name replaces the earlier entry. The move is only a
  // cast until the assignment runs, so the name is still readable for the key.
  if (sprite) sprites_[sprite->name] = std::move(sprite);
}

SpriteRef SpriteRegistry::find(const std::string& name) const {
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : it->second;
}

namespace {

/// A `w` x `h` sprite named `name` whose pixels `paint` fills, each pixel
/// clear black before it does.
std::shared_ptr<Sprite> paintedLater(const std::string& name, int w, int h,
                                     std::function<void(unsigned char* rgba)> paint) {
  auto s = std::make_shared<Sprite>();
  s->name = name;
  s->width = w;
  s->height = h;
  // Everything is captured by value because the callback outlives this call. Clearing the buffer
  // first lets it be painted again with the same result.
  s->paint = [n = static_cast<size_t>(w * h * 4), paint = std::move(paint)](auto& rgba) {
    rgba.assign(n, 0);
    paint(rgba.data());
  };
  return s;
}

}  // namespace

SpriteRef makeShapeSprite(const std::string& name, int w, int h,
                          const std::function<float(float, float)>& distance) {
  return paintedLater(name, w, h, [w, h, distance](unsigned char* rgba) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Sampled at the pixel's centre. A distance of -0.5 or less gives alpha 255, 0 gives 128,
        // and 0.5 or more gives 0.
        const float d = distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        const float a = std::clamp(0.5f - d, 0.0f, 1.0f);
        unsigned char* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<unsigned char>(a * 255.0f + 0.5f);
      }
  });
}

SpriteRef makePaintedSprite(const std::string& name, int w, int h,
                            const std::vector<SpriteLayer>& layers) {
  return paintedLater(name, w, h, [w, h, layers](unsigned char* rgba) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Straight (not premultiplied) colour, composited "over" layer by layer;
        // clear pixels keep the first layer's colour so filtering leaves no dark rim.
        float r = layers.empty() ? 1.0f : layers[0].color.r;
        float g = layers.empty() ? 1.0f : layers[0].color.g;
        float b = layers.empty() ? 1.0f : layers[0].color.b;
        float a = 0;
        for (const SpriteLayer& l : layers) {
          const float d = l.distance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
          const float la = std::clamp(0.5f - d, 0.0f, 1.0f) * l.color.a;
          // Skipping empty coverage also keeps out above zero for the divisions below.
          if (la <= 0.0f) continue;
          // Red at half coverage over opaque blue gives out = 0.5 + 1 * 0.5 = 1, with red and blue
          // both 0.5. Over a clear pixel, out equals la and the layer's colour comes through
          // unchanged.
          const float out = la + a * (1.0f - la);
          r = (l.color.r * la + r * a * (1.0f - la)) / out;
          g = (l.color.g * la + g * a * (1.0f - la)) / out;
          b = (l.color.b * la + b * a * (1.0f - la)) / out;
          a = out;
        }
        unsigned char* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
        p[0] = static_cast<unsigned char>(r * 255.0f + 0.5f);
        p[1] = static_cast<unsigned char>(g * 255.0f + 0.5f);
        p[2] = static_cast<unsigned char>(b * 255.0f + 0.5f);
        p[3] = static_cast<unsigned char>(a * 255.0f + 0.5f);
      }
  });
}

SpriteRef makeRoundedRect(const std::string& name, int width, int height, float radius) {
  const float hw = width * 0.5f, hh = height * 0.5f;
  auto s = makeShapeSprite(name, width, height, [=](float x, float y) {
    // qx and qy measure from an inner box shrunk by the radius. For 100x40 with radius 10, the
    // point (100, 20) has qx 10 and qy -10, giving 0 on the edge; the centre has -40 and -10,
    // giving -20.
    const float qx = std::fabs(x - hw) - (hw - radius);
    const float qy = std::fabs(y - hh) - (hh - radius);
    const float outside = length(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
  });
  // The border is set on a copy, which takes the paint callback along.
  auto edited = std::make_shared<Sprite>(*s);
  // Capped at half the shorter side so opposite borders cannot overlap: 100x40 gives 12 for radius
  // 10, but 20 for radius 30.
  edited->border = std::min(radius + 2.0f, std::min(hw, hh));
  edited->solidInside = true;
  return edited;
}

SpriteRef makeCircle(const std::string& name, int size) {
  const float r = size * 0.5f;
  // The radius is one pixel short of the half size, leaving room for the soft edge.
  return makeShapeSprite(name, size, size,
                         [=](float x, float y) { return length(x - r, y - r) - (r - 1.0f); });
}

SpriteRef makeRing(const std::string& name, int size, float thickness) {
  const float r = size * 0.5f - 1.0f;
  // Thickness is a fraction of the outer radius. Size 102 with 0.2 gives r 50 and t 10, so the
  // band is centred on radius 45 and spans 40 to 50.
  const float t = r * thickness;
  return makeShapeSprite(name, size, size, [=](float x, float y) {
    return std::fabs(length(x - r - 1, y - r - 1) - (r - t / 2)) - t / 2;
  });
}

SpriteRef makeStar(const std::string& name, int size) {
  const float c = size * 0.5f, outer = size * 0.48f, inner = outer * 0.45f;
  // The ten corners, outer and inner in turn.
  std::array<Vec2, 11> corner;
  // Starts straight along +y and turns 36 degrees a step. The eleventh corner repeats the first,
  // so corner[i + 1] closes the outline without wrapping.
  for (int i = 0; i <= 10; ++i) {
    const float a = 3.14159265f / 2 + static_cast<float>(i) * 3.14159265f / 5;
    const float r = i % 2 ? inner : outer;
    corner[static_cast<size_t>(i)] = {r * std::cos(a), r * std::sin(a)};
  }
  return makeShapeSprite(name, size, size, [=](float x, float y) {
    // Inside test against the star polygon, with a 1-pixel soft edge from the
    // distance to the nearest edge.
    const float px = x - c, py = y - c;
    float best = 1e9f;
    bool inside = false;
    for (size_t i = 0; i < 10; ++i) {
      const float x0 = corner[i].x, y0 = corner[i].y, x1 = corner[i + 1].x, y1 = corner[i + 1].y;
      // Each edge crossed by a ray towards +x flips the result, so an odd count means inside. The
      // first test also rejects level edges, which would divide by zero.
      if (((y0 > py) != (y1 > py)) && (px < (x1 - x0) * (py - y0) / (y1 - y0) + x0))
        inside = !inside;
      const float ex = x1 - x0, ey = y1 - y0;
      // The clamp keeps the nearest point on the edge itself rather than on its endless line.
      const float t =
          std::clamp(((px - x0) * ex + (py - y0) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
      best = std::min(best, length(px - x0 - t * ex, py - y0 - t * ey));
    }
    return inside ? -best : best;
  });
}

}  // namespace eng
