/*
 * Measures how deep two rotated boxes sink into each other and finds which kept box a new one
 * overlaps. Add files a box's position in kept_ under the cells its world bounds touch;
 * FirstOverlap collects candidates from the same cells and lets Penetration decide. An empty cell
 * list marks a huge box, which both methods handle outside the grid.
 */
#include "game/level/block_overlaps.h"

#include <algorithm>
#include <cmath>

namespace crumble {

namespace {

constexpr float kCell = 1.0f;  // m
constexpr long long kMaxCells = 512;

/// The box's three axes in world space.
void axesOf(const BlockBox& b, eng::Vec3 out[3]) {
  const glm::mat3 m = glm::mat3_cast(b.rotation);
  for (int i = 0; i < 3; ++i) out[i] = m[i];
}

/// The half length of the box's shadow on the unit axis `axis`.
float reach(const BlockBox& b, const eng::Vec3 axes[3], const eng::Vec3& axis) {
  // Each half edge adds the part of it that lies along the axis. A box of half size (0.5, 0.25,
  // 0.25) turned 45 degrees about z reaches 0.5 * 0.707 + 0.25 * 0.707 = 0.53 along world x.
  return b.half.x * std::fabs(glm::dot(axes[0], axis)) +
         b.half.y * std::fabs(glm::dot(axes[1], axis)) +
         b.half.z * std::fabs(glm::dot(axes[2], axis));
}

/// The world bounds of a box.
void boundsOf(const BlockBox& b, eng::Vec3& lo, eng::Vec3& hi) {
  eng::Vec3 axes[3];
  axesOf(b, axes);
  const eng::Vec3 extent(reach(b, axes, {1, 0, 0}), reach(b, axes, {0, 1, 0}),
                         reach(b, axes, {0, 0, 1}));
  lo = b.centre - extent;
  hi = b.centre + extent;
}

}  // namespace

float Penetration(const BlockBox& a, const BlockBox& b) {
  eng::Vec3 aa[3], ba[3];
  axesOf(a, aa);
  axesOf(b, ba);
  const eng::Vec3 d = b.centre - a.centre;
  float least = 1e30f;
  auto test = [&](eng::Vec3 axis) {
    const float len = glm::length(axis);
    if (len < 1e-5f) return true;  // parallel edges: no axis of their own
    // Unit length keeps the overlaps in metres, so those of different axes can be compared in
    // `least`.
    axis /= len;
    // Two unit cubes 0.9 m apart along x give 0.5 + 0.5 - 0.9 = 0.1 on x and 1.0 on y and z, so
    // the result is 0.1.
    const float overlap = reach(a, aa, axis) + reach(b, ba, axis) - std::fabs(glm::dot(d, axis));
    least = std::min(least, overlap);
    return overlap > 0.0f;
  };
  for (const eng::Vec3& axis : aa)
    if (!test(axis)) return 0.0f;
  for (const eng::Vec3& axis : ba)
    if (!test(axis)) return 0.0f;
  for (const eng::Vec3& u : aa)
    for (const eng::Vec3& v : ba)
      if (!test(glm::cross(u, v))) return 0.0f;
  return std::max(0.0f, least);
}

// Masking gives negative cells keys of their own (-1 becomes 0x1FFFFF). Two cells sharing a key
// would cost only an extra test, because Penetration decides.
std::vector<long long> OverlapGrid::CellsOf(const BlockBox& box) {
  eng::Vec3 lo, hi;
  boundsOf(box, lo, hi);
  // floor, not a plain cast: truncation would put -0.5 and 0.5 in the same cell.
  auto cell = [](float v) { return static_cast<long long>(std::floor(v / kCell)); };
  std::vector<long long> out;
  const long long cells =
      (cell(hi.x) - cell(lo.x) + 1) * (cell(hi.y) - cell(lo.y) + 1) * (cell(hi.z) - cell(lo.z) + 1);
  if (cells > kMaxCells) return out;  // a huge block: kept apart, tested against all
  // Tower coordinates stay within a few hundred metres: 21 bits an axis.
  for (long long x = cell(lo.x); x <= cell(hi.x); ++x)
    for (long long y = cell(lo.y); y <= cell(hi.y); ++y)
      for (long long z = cell(lo.z); z <= cell(hi.z); ++z)
        out.push_back(((x & 0x1FFFFF) << 42) | ((y & 0x1FFFFF) << 21) | (z & 0x1FFFFF));
  return out;
}

int OverlapGrid::FirstOverlap(const BlockBox& box, int sameIndex, float* depth) const {
  int found = -1;
  float deepest = 0.0f;
  auto test = [&](int k) {
    const Kept& other = kept_[static_cast<size_t>(k)];
    if (other.index == sameIndex) return;
    const float p = Penetration(box, other.box);
    // The lowest index wins, not the greatest depth, and `deepest` is the depth of that winner. A
    // box sharing several cells with this one is tested repeatedly without changing the result.
    if (p > kOverlapTolerance && (found < 0 || other.index < found)) {
      found = other.index;
      deepest = p;
    }
  };
  const std::vector<long long> keys = CellsOf(box);
  if (keys.empty()) {
    for (int k = 0; k < static_cast<int>(kept_.size()); ++k) test(k);
  } else {
    for (const long long key : keys)
      if (const auto it = cells_.find(key); it != cells_.end())
        for (const int k : it->second) test(k);
    // Huge boxes are listed in no cell, so the lookup above cannot meet them.
    for (const int k : huge_) test(k);
  }
  if (depth) *depth = deepest;
  return found;
}

void OverlapGrid::Add(const BlockBox& box, int index) {
  const int k = static_cast<int>(kept_.size());
  kept_.push_back({box, index});
  const std::vector<long long> keys = CellsOf(box);
  if (keys.empty()) huge_.push_back(k);
  for (const long long key : keys) cells_[key].push_back(k);
}

}  // namespace crumble
