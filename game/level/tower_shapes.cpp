#include "game/level/tower_shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"

namespace crumble {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kGap = 0.01f;  // between side-by-side blocks

/// A template's block size at scale 1 (the block library's shapes).
eng::Vec3 sizeOf(const std::string& name) {
  if (name.rfind("Plank", 0) == 0 || name == "IcePlank") return {1.0f, 0.3f, 0.5f};
  if (name.rfind("Chunk", 0) == 0) return {1.0f, 0.8f, 0.8f};
  if (name.rfind("Cube", 0) == 0) return {1.0f, 1.0f, 1.0f};
  return {1.0f, 0.5f, 0.5f};  // bricks and ice
}

struct Shape {
  std::vector<TowerBlock> blocks;
  /// A block of `name` centred at `at`, turned `yaw` degrees, scaled `scale`.
  void add(const std::string& name, eng::Vec3 at, float yaw = 0.0f,
           eng::Vec3 scale = eng::Vec3(1)) {
    blocks.push_back({name, {at.x, at.y, at.z, 0.0f, yaw, 0.0f, scale.x, scale.y, scale.z}});
  }
  /// A running-bond wall along x: `length` bricks, `rows` deep, `courses`
  /// high, its bottom at `base`, centred on (x, z); the odd courses are one
  /// brick fewer, each over a joint, with a half brick at each end. Returns
  /// the height of its top.
  float wall(const std::string& name, int length, int rows, int courses, float x, float base,
             float z) {
    const eng::Vec3 s = sizeOf(name);
    const float pitch = s.x + kGap;
    for (int k = 0; k < courses; ++k) {
      const int n = k % 2 ? length - 1 : length;
      const float y = base + (static_cast<float>(k) + 0.5f) * s.y;
      for (int j = 0; j < rows; ++j) {
        const float zj =
            z + (static_cast<float>(j) - static_cast<float>(rows - 1) / 2) * (s.z + kGap);
        for (int i = 0; i < n; ++i)
          add(name, {x + (static_cast<float>(i) - static_cast<float>(n - 1) / 2) * pitch, y, zj});
        // Half bricks square off the ends of the courses that are offset.
        if (k % 2)
          for (int side = -1; side <= 1; side += 2)
            add(name, {x + side * (static_cast<float>(length) * pitch / 2 - pitch / 4), y, zj},
                0.0f, {0.5f - kGap / s.x, 1.0f, 1.0f});
      }
    }
    return base + static_cast<float>(courses) * s.y;
  }
  /// A square column of crossed pairs (as in the stacking game): two bricks
  /// along x, then two along z, `courses` high. Returns the top.
  float column(const std::string& name, int courses, float x, float base, float z) {
    const eng::Vec3 s = sizeOf(name);
    const float half = (s.z + kGap) / 2;
    for (int k = 0; k < courses; ++k) {
      const float y = base + (static_cast<float>(k) + 0.5f) * s.y;
      for (int side = -1; side <= 1; side += 2)
        if (k % 2)
          add(name, {x + side * half, y, z}, 90.0f);
        else
          add(name, {x, y, z + side * half});
    }
    return base + static_cast<float>(courses) * s.y;
  }
};

bool within(int v, int lo, int hi) {
  return v >= lo && v <= hi;
}

}  // namespace

const std::vector<std::string>& TowerShapeKinds() {
  static const std::vector<std::string> kinds = {"pyramid", "stairs", "arches", "bridge", "stilts",
                                                 "ring",    "walled", "wall",   "column"};
  return kinds;
}

std::vector<TowerBlock> MakeTowerShape(const ShapeSpec& spec, std::string& error) {
  Shape out;
  const std::string& b = spec.block;
  const std::string& a = spec.accent.empty() ? spec.block : spec.accent;
  const eng::Vec3 bs = sizeOf(b), as = sizeOf(a);
  const int L = spec.length, W = spec.width, H = spec.height;
  auto need = [&](bool ok, const std::string& what) {
    if (!ok && error.empty()) error = spec.kind + " wants " + what;
    return ok;
  };
  if (spec.kind == "pyramid") {
    // Courses of one brick fewer each, every brick over a joint; `height`
    // cuts the top off (0: to the single brick).
    if (!need(within(L, 1, 30) && within(W, 1, 10) && within(H, 0, 30),
              "--length 1 to 30, --width 1 to 10 and --height 0 to 30"))
      return {};
    const int courses = H > 0 ? std::min(H, L) : L;
    for (int k = 0; k < courses; ++k) {
      const int n = L - k;
      for (int j = 0; j < W; ++j)
        for (int i = 0; i < n; ++i)
          out.add(b, {(static_cast<float>(i) - static_cast<float>(n - 1) / 2) * (bs.x + kGap),
                      (static_cast<float>(k) + 0.5f) * bs.y,
                      (static_cast<float>(j) - static_cast<float>(W - 1) / 2) * (bs.z + kGap)});
    }
  } else if (spec.kind == "stairs") {
    // `height` steps rising from left to right, their profile to the cannon:
    // step j is a row of `length` bricks turned end-on to the cannon, j + 1
    // courses high, each brick straight over the one below.
    if (!need(within(L, 2, 20) && within(H, 1, 16), "--length 2 to 20 and --height 1 to 16"))
      return {};
    for (int j = 0; j < H; ++j)
      for (int k = 0; k <= j; ++k)
        for (int i = 0; i < L; ++i)
          out.add(b,
                  {(static_cast<float>(j) - static_cast<float>(H - 1) / 2) * (bs.z + kGap),
                   (static_cast<float>(k) + 0.5f) * bs.y,
                   (static_cast<float>(i) - static_cast<float>(L - 1) / 2) * (bs.x + kGap)},
                  90.0f);
  } else if (spec.kind == "arches") {
    // `length` arches side by side, `height` stories: two pillars of `width`
    // turned bricks under a lintel of the accent, the next story on it.
    if (!need(within(L, 1, 8) && within(W, 1, 8) && within(H, 1, 6),
              "--length 1 to 8, --width 1 to 8 and --height 1 to 6"))
      return {};
    const float pillarX = 0.5f + bs.z / 2;  // a 1 m opening between the pillars
    const float span = 2 * pillarX + bs.z;  // the lintel covers both pillars
    const eng::Vec3 lintel(span / as.x, 1.0f, bs.x / as.z);
    for (int k = 0; k < L; ++k) {
      const float x = (static_cast<float>(k) - static_cast<float>(L - 1) / 2) * (span + 0.3f);
      float base = 0.0f;
      for (int story = 0; story < H; ++story) {
        for (int c = 0; c < W; ++c)
          for (int side = -1; side <= 1; side += 2)
            out.add(b, {x + side * pillarX, base + (static_cast<float>(c) + 0.5f) * bs.y, 0.0f},
                    90.0f);
        base += static_cast<float>(W) * bs.y;
        out.add(a, {x, base + as.y / 2, 0.0f}, 0.0f, lintel);
        base += as.y;
      }
    }
  } else if (spec.kind == "bridge") {
    // Two crossed columns `height` courses high, a deck of the accent across
    // a `length` m gap, and a column of `width` courses on the deck's middle.
    if (!need(within(L, 1, 6) && within(W, 0, 12) && within(H, 1, 20),
              "--length 1 to 6 (the gap), --width 0 to 12 and --height 1 to 20"))
      return {};
    const float gap = static_cast<float>(L);
    const float stackX = gap / 2 + bs.x / 2;
    float top = 0.0f;
    for (int side = -1; side <= 1; side += 2) top = out.column(b, H, side * stackX, 0.0f, 0.0f);
    const float deckLength = gap + 2 * bs.x;
    const int planks = std::max(1, static_cast<int>(std::lround(bs.x / as.z)));
    for (int j = 0; j < planks; ++j)
      out.add(a,
              {0.0f, top + as.y / 2,
               (static_cast<float>(j) - static_cast<float>(planks - 1) / 2) * (as.z + kGap)},
              0.0f, {deckLength / as.x, 1.0f, 1.0f});
    if (W > 0) out.column(b, W, 0.0f, top + as.y, 0.0f);
  } else if (spec.kind == "stilts") {
    // Four thin pillars `height` m high at the corners of a `length` m
    // square, a deck of the accent, and a column of `width` courses on it.
    if (!need(within(L, 1, 5) && within(W, 0, 16) && within(H, 1, 6),
              "--length 1 to 5, --width 0 to 16 and --height 1 to 6"))
      return {};
    const float d = static_cast<float>(L) / 2;
    const eng::Vec3 pillar(0.5f, 1.0f, 0.5f);  // of a cube: 0.5 m square, 1 m high
    // The posts are cubes in the colour of the accent (or of the blocks).
    const std::string colour = a.find('_') != std::string::npos   ? a.substr(a.find('_'))
                               : b.find('_') != std::string::npos ? b.substr(b.find('_'))
                                                                  : "_Blue";
    const std::string post = "Cube" + colour;
    for (int k = 0; k < H; ++k)
      for (int cx = -1; cx <= 1; cx += 2)
        for (int cz = -1; cz <= 1; cz += 2)
          out.add(post, {cx * d, static_cast<float>(k) + 0.5f, cz * d}, 0.0f, pillar);
    // A beam along x over each pair of posts, and the deck's planks across them.
    const float reach = 2 * d + pillar.x;
    float top = static_cast<float>(H);
    for (int cz = -1; cz <= 1; cz += 2)
      out.add(a, {0.0f, top + as.y / 2, cz * d}, 0.0f, {reach / as.x, 1.0f, pillar.z / as.z});
    top += as.y;
    const int planks = std::max(1, static_cast<int>(std::floor(reach / (as.z + kGap))));
    for (int j = 0; j < planks; ++j)
      out.add(a,
              {(static_cast<float>(j) - static_cast<float>(planks - 1) / 2) * (as.z + kGap),
               top + as.y / 2, 0.0f},
              90.0f, {reach / as.x, 1.0f, 1.0f});
    top += as.y;
    if (W > 0) out.column(b, W, 0.0f, top, 0.0f);
  } else if (spec.kind == "ring") {
    // A round wall: bricks end to end around a circle, each course turned
    // half a brick from the one below.
    if (!need(spec.radius >= 1.0f && spec.radius <= 5.0f && within(H, 1, 20),
              "--radius 1 to 5 and --height 1 to 20"))
      return {};
    // Bricks whose inner corners clear their neighbours'.
    const int n = static_cast<int>(std::floor(2 * kPi * (spec.radius - bs.z / 2) / (bs.x + kGap)));
    for (int k = 0; k < H; ++k)
      for (int i = 0; i < n; ++i) {
        const float theta =
            360.0f * (static_cast<float>(i) + (k % 2 ? 0.5f : 0.0f)) / static_cast<float>(n);
        const float rad = theta * kPi / 180.0f;
        out.add(b,
                {-spec.radius * std::sin(rad), (static_cast<float>(k) + 0.5f) * bs.y,
                 -spec.radius * std::cos(rad)},
                theta);
      }
  } else if (spec.kind == "column") {
    // One square column of crossed pairs, `height` courses.
    if (!need(within(H, 1, 40), "--height 1 to 40")) return {};
    out.column(b, H, 0.0f, 0.0f, 0.0f);
  } else if (spec.kind == "wall") {
    if (!need(within(L, 2, 30) && within(W, 1, 6) && within(H, 1, 30),
              "--length 2 to 30, --width 1 to 6 and --height 1 to 30"))
      return {};
    out.wall(b, L, W, H, 0.0f, 0.0f, 0.0f);
  } else if (spec.kind == "walled") {
    // A low wall of the accent in front (two courses, a brick wider) and
    // a wall `height` courses high and two rows deep behind it.
    if (!need(within(L, 2, 12) && within(H, 3, 24), "--length 2 to 12 and --height 3 to 24"))
      return {};
    out.wall(a, L + 1, 1, 2, 0.0f, 0.0f, -1.6f);
    out.wall(b, L, 2, H, 0.0f, 0.0f, 0.5f);
  } else {
    error = "unknown shape \"" + spec.kind + "\"";
    return {};
  }
  if (out.blocks.size() > static_cast<size_t>(kMaxTowerBlocks)) {
    error = spec.kind + " of that size makes " + std::to_string(out.blocks.size()) +
            " blocks; at most " + std::to_string(kMaxTowerBlocks);
    return {};
  }
  return out.blocks;
}

}  // namespace crumble
