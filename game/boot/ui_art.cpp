/*
 * Describes each sprite as a function that gives the signed distance from a pixel to the edge of
 * the shape, negative inside and positive outside. A few primitives (circle, box, segment,
 * polygon) are joined with unite and cut, and the engine's sprite makers turn the result into an
 * image. The chests are instead stacks of such shapes with a colour for each layer.
 * RegisterSprites puts them all in the engine's registry; coordinates are in pixels, mostly on a
 * 128 by 128 field with y growing upwards.
 */
#include "game/boot/ui_art.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "engine/scene/engine.h"
#include "engine/ui/sprites.h"

namespace crumble::art {

namespace {

constexpr float kPi = 3.14159265f;

using eng::length;

float circle(float x, float y, float cx, float cy, float r) {
  return length(x - cx, y - cy) - r;
}

// hw and hh are half sizes that already include the rounding. The distance is measured to a box
// smaller by the corner radius, and the radius is then taken off. For half size 56 and rounding 30
// around (64, 64), the point (120, 64) gives qx = 56 - 26 = 30, and 30 - 30 = 0 puts it right on
// the edge.
float box(float x, float y, float cx, float cy, float hw, float hh, float round = 0.0f) {
  const float qx = std::fabs(x - cx) - (hw - round), qy = std::fabs(y - cy) - (hh - round);
  return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - round;
}

/// A segment of thickness 2r from (ax, ay) to (bx, by).
float segment(float x, float y, float ax, float ay, float bx, float by, float r) {
  const float px = x - ax, py = y - ay, ex = bx - ax, ey = by - ay;
  // Projects the point on the segment and holds it between the ends, which gives round caps. The
  // ends must differ, since the squared length is the divisor.
  const float t = std::clamp((px * ex + py * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
  return length(px - t * ex, py - t * ey) - r;
}

/// Inside a polygon (even-odd), as a distance to its nearest edge.
float polygon(float x, float y, const std::vector<std::pair<float, float>>& pts) {
  bool inside = false;
  float best = 1e9f;
  // j trails i by one and starts at the last point, so the closing edge is covered too.
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const auto [xi, yi] = pts[i];
    const auto [xj, yj] = pts[j];
    // A level edge fails the first test, so yj - yi is never zero in the division.
    if (((yi > y) != (yj > y)) && (x < (xj - xi) * (y - yi) / (yj - yi) + xi)) inside = !inside;
    best = std::min(best, segment(x, y, xi, yi, xj, yj, 0.0f));
  }
  return inside ? -best : best;
}

float unite(float a, float b) {
  return std::min(a, b);
}
// Keeps what is inside a and outside b: at a = -5 and b = -2 the result is 2, so that pixel
// becomes a hole.
float cut(float a, float b) {
  return std::max(a, -b);
}

eng::SpriteRef icon(const char* name, const std::function<float(float, float)>& d) {
  return eng::makeShapeSprite(name, 128, 128, d);
}

struct ChestColors {
  eng::Color body, lid, band, lock, inside;
};

/// A chest of 128 x 128 pixels: a body with straps and a lock, the lid shut
/// on it or thrown open behind it.
eng::SpriteRef chest(const char* name, const ChestColors& c, bool open) {
  using F = std::function<float(float, float)>;
  // The layers go from back to front: an open lid stands behind the body, and the straps, lock and
  // keyhole lie over what they are fixed to.
  std::vector<eng::SpriteLayer> layers;
  if (open) {
    layers.push_back({F([](float x, float y) { return box(x, y, 64, 104, 50, 14, 10); }), c.lid});
    layers.push_back({F([](float x, float y) { return box(x, y, 64, 98, 44, 6, 4); }), c.inside});
  }
  layers.push_back({F([](float x, float y) { return box(x, y, 64, 42, 54, 32, 9); }), c.body});
  layers.push_back({F([](float x, float y) {
                      return unite(box(x, y, 30, 42, 6, 32), box(x, y, 98, 42, 6, 32));
                    }),
                    c.band});
  if (open) {
    // The dark strip spans y 67 to 77 and so covers the body's top edge at 74, which makes the rim
    // look hollow.
    layers.push_back({F([](float x, float y) { return box(x, y, 64, 72, 50, 5, 3); }), c.inside});
  } else {
    // The shut lid reaches down to y 68, below the body's top at 74, so no gap shows between them.
    layers.push_back({F([](float x, float y) { return box(x, y, 64, 86, 54, 18, 13); }), c.lid});
    layers.push_back({F([](float x, float y) {
                        return unite(box(x, y, 30, 86, 6, 18), box(x, y, 98, 86, 6, 18));
                      }),
                      c.band});
    // The lock spans y 57 to 83 and so bridges the seam between lid and body.
    layers.push_back({F([](float x, float y) { return box(x, y, 64, 70, 11, 13, 4); }), c.lock});
    layers.push_back({F([](float x, float y) {
                        return unite(circle(x, y, 64, 73, 3.5f), box(x, y, 64, 66, 1.6f, 4));
                      }),
                      c.band});
  }
  return eng::makePaintedSprite(name, 128, 128, layers);
}

}  // namespace

void RegisterSprites(eng::Engine& engine) {
  auto& sprites = eng::SpriteRegistry::of(engine);
  // The panel is the first sprite added, so finding it means an earlier call has already done the
  // work.
  if (sprites.find(kPanel)) return;
  sprites.add(eng::makeRoundedRect(kPanel, 128, 128, 40));
  sprites.add(eng::makeCircle(kDisc, 128));
  sprites.add(eng::makeStar(kStar, 128));
  sprites.add(eng::makeRing(kRing, 128, 0.16f));
  // Button faces: none held is an outline only, available a solid face, and
  // the selected mode a solid face inside a ring.
  sprites.add(eng::makeShapeSprite(kButtonNone, 128, 128, [](float x, float y) {
    // The inner box is 9 pixels smaller on each side, which leaves a frame of that width along the
    // straight edges.
    return cut(box(x, y, 64, 64, 56, 56, 30), box(x, y, 64, 64, 47, 47, 22));
  }));
  sprites.add(eng::makeShapeSprite(kButtonHave, 128, 128,
                                   [](float x, float y) { return box(x, y, 64, 64, 56, 56, 30); }));
  sprites.add(eng::makeShapeSprite(kButtonSelect, 128, 128, [](float x, float y) {
    // The ring runs from 57 to 63 pixels off the centre and the face ends at 52, so 5 clear pixels
    // part them.
    const float ring = cut(box(x, y, 64, 64, 63, 63, 36), box(x, y, 64, 64, 57, 57, 31));
    return unite(ring, box(x, y, 64, 64, 52, 52, 27));
  }));
  sprites.add(icon(kIconBall, [](float x, float y) {
    return cut(circle(x, y, 64, 64, 44), circle(x, y, 48, 82, 10));
  }));
  sprites.add(icon(kIconBurst, [](float x, float y) {
    float d = circle(x, y, 64, 64, 20);
    for (int i = 0; i < 4; ++i) {
      const float a = kPi / 4 + i * kPi / 2;
      // Four smaller balls sit on the diagonals, 38 pixels from the middle. The radii add up to 20
      // + 17 = 37, so a gap of one pixel keeps them apart from the centre ball.
      d = unite(d, circle(x, y, 64 + 38 * std::cos(a), 64 + 38 * std::sin(a), 17));
    }
    return d;
  }));
  sprites.add(icon(kIconRay, [](float x, float y) {
    return polygon(x, y, {{72, 120}, {30, 58}, {60, 58}, {48, 8}, {98, 74}, {66, 74}, {84, 120}});
  }));
  sprites.add(icon(kIconCannon, [](float x, float y) {
    // A barrel raised to the right on two wheels.
    const float barrel = segment(x, y, 34, 54, 100, 90, 15);
    const float muzzle = segment(x, y, 94, 86, 106, 93, 19);
    const float wheel = unite(circle(x, y, 44, 34, 20), circle(x, y, 84, 34, 20));
    // The hubs are cut from the wheels before the barrel is joined, so the holes cannot bite into
    // it.
    return unite(unite(barrel, muzzle),
                 cut(wheel, unite(circle(x, y, 44, 34, 7), circle(x, y, 84, 34, 7))));
  }));
  sprites.add(icon(kIconGear, [](float x, float y) {
    const float a = std::atan2(y - 64, x - 64);
    const float r = length(x - 64, y - 64);
    // The outer radius swings eight times round the circle, which makes eight teeth. The factor 3
    // and the clamp flatten the wave into tips and gaps: at angle 0 the radius is 54, and at 22.5
    // degrees it is 34.
    const float teeth = 44 + 10 * std::clamp(3.0f * std::cos(8 * a), -1.0f, 1.0f);
    return cut(r - teeth, circle(x, y, 64, 64, 18));
  }));
  sprites.add(icon(kIconHand, [](float x, float y) {
    // A pointing finger over a palm.
    const float palm = box(x, y, 64, 44, 30, 26, 16);
    const float finger = segment(x, y, 56, 60, 56, 112, 11);
    const float thumb = segment(x, y, 36, 48, 24, 70, 9);
    return unite(unite(palm, finger), thumb);
  }));
  sprites.add(icon(kIconArrow, [](float x, float y) {
    // The shaft's round end reaches x = 101, well inside the head that starts at 86, so the two
    // join without a notch.
    return unite(segment(x, y, 14, 64, 92, 64, 9), polygon(x, y, {{86, 94}, {120, 64}, {86, 34}}));
  }));
  sprites.add(icon(kIconClose, [](float x, float y) {
    return unite(segment(x, y, 30, 30, 98, 98, 10), segment(x, y, 30, 98, 98, 30, 10));
  }));
  sprites.add(icon(kIconFilm, [](float x, float y) {
    const float body = box(x, y, 54, 64, 40, 30, 8);
    return unite(body, polygon(x, y, {{92, 64}, {122, 90}, {122, 38}}));
  }));
  sprites.add(icon(kIconChest, [](float x, float y) {
    const float body = box(x, y, 64, 48, 50, 32, 8);
    const float lid = box(x, y, 64, 92, 50, 16, 10);
    // Body and lid overlap from y 76 to 80. The slot from 75 to 81 clears that overlap and is
    // wider than both, so it parts them from side to side.
    return cut(unite(body, lid), box(x, y, 64, 78, 54, 3));
  }));
  sprites.add(icon(kIconChestOpen, [](float x, float y) {
    const float body = box(x, y, 64, 42, 50, 30, 8);
    const float lid = box(x, y, 64, 104, 50, 12, 8);
    return unite(body, lid);
  }));
  sprites.add(icon(kIconSmile, [](float x, float y) {
    const float face = circle(x, y, 64, 64, 56);
    const float eyes = unite(circle(x, y, 44, 80, 8), circle(x, y, 84, 80, 8));
    const float r = length(x - 64, y - 66);
    // The mouth is the part of a ring 12 pixels thick that lies below y = 60. Above that the huge
    // distance means far outside, so nothing is cut there.
    const float mouth = y < 60 ? std::fabs(r - 30) - 6 : 1e9f;
    return cut(face, unite(eyes, mouth));
  }));
  sprites.add(icon(kIconLock, [](float x, float y) {
    const float body = box(x, y, 64, 44, 40, 32, 8);
    const float r = length(x - 64, y - 78);
    // Above y = 70 the shackle is a ring of radius 26 around x = 64. Below, it goes on as two
    // straight legs at x = 38 and 90, which are 64 - 26 and 64 + 26, and they sink into the body,
    // whose top is at 76.
    const float shackle = y > 70 ? std::fabs(r - 26) - 8 : segment(x, y, 38, 70, 38, 76, 8);
    // The ring already covers both sides above y = 70, so the right leg adds nothing there.
    const float right = y > 70 ? 1e9f : segment(x, y, 90, 70, 90, 76, 8);
    const float hole = unite(circle(x, y, 64, 50, 8), box(x, y, 64, 36, 3.5f, 10));
    return cut(unite(body, unite(shackle, right)), hole);
  }));
  // The colours follow the order of the struct: body, lid, band, lock, inside.
  const ChestColors ash{{0.56f, 0.52f, 0.54f, 1},
                        {0.66f, 0.62f, 0.64f, 1},
                        {0.34f, 0.32f, 0.36f, 1},
                        {0.86f, 0.86f, 0.9f, 1},
                        {0.2f, 0.18f, 0.22f, 1}};
  const ChestColors gold{{0.95f, 0.68f, 0.18f, 1},
                         {1.0f, 0.8f, 0.3f, 1},
                         {0.72f, 0.42f, 0.08f, 1},
                         {1.0f, 0.96f, 0.72f, 1},
                         {0.45f, 0.22f, 0.05f, 1}};
  sprites.add(chest(kChestAshClose, ash, false));
  sprites.add(chest(kChestAshOpen, ash, true));
  sprites.add(chest(kChestGoldClose, gold, false));
  sprites.add(chest(kChestGoldOpen, gold, true));
  // The preview line: white dashes with clear gaps, repeated along the line.
  // The aim line's dashes: sixteen to a repeat of the texture (the line
  // repeats it every ten units), so the preview reads dashed to its end.
  sprites.add(eng::makeShapeSprite(kLineDash, 256, 16, [](float x, float y) {
    // The remainder repeats one cell of 16 pixels across the 256. A dash fills 3 to 13 in its
    // cell, so 6 clear pixels lie between one dash and the next, also across the seam where the
    // texture repeats.
    return box(std::fmod(x, 16.0f), y, 8, 8, 5, 6, 4);
  }));
}

}  // namespace crumble::art
