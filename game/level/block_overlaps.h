// Blocks that overlap: two blocks of a tower file placed partly in the same
// space push each other apart the moment the tower is built (a tower of
// 1,440 bricks at one spot flew apart and took gigabytes). The tower builder
// and the tools find them with these boxes: each block's collision box in
// world space, and how deep two of them go into each other.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/core/math.h"

namespace crumble {

/// A block's collision box in world space.
struct BlockBox {
  eng::Vec3 centre{0.0f};
  eng::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  eng::Vec3 half{0.0f};  ///< half its size along its own axes
};

/// Two blocks that go into each other deeper than this (m) overlap; less is
/// a touch (the generators' blocks rest on each other with no gap).
inline constexpr float kOverlapTolerance = 0.02f;

/// How deep two boxes go into each other along the axis where they go least
/// (0 when they are apart): the separating-axis test of two boxes.
float Penetration(const BlockBox& a, const BlockBox& b);

/// Keeps boxes as they come and answers, for each new one, which kept box it
/// overlaps (a grid of 1 m cells: a few neighbours are tested, not all).
class OverlapGrid {
 public:
  /// The lowest index of a kept box that `box` overlaps, or -1; boxes kept
  /// under `sameIndex` (the same line's other clones) do not count.
  int FirstOverlap(const BlockBox& box, int sameIndex, float* depth = nullptr) const;
  /// Keeps `box` under `index`.
  void Add(const BlockBox& box, int index);

 private:
  struct Kept {
    BlockBox box;
    int index;
  };
  std::vector<Kept> kept_;
  std::unordered_map<long long, std::vector<int>> cells_;  ///< cell -> indices into kept_
  std::vector<int> huge_;  ///< boxes of more cells than are worth listing
  /// The cells a box's bounds touch.
  static std::vector<long long> CellsOf(const BlockBox& box);
};

}  // namespace crumble
