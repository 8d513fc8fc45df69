// Where a tower must stand to be played: on the tower spot, on the platform,
// and whole in the level camera's view on the narrowest phone screen. The
// tools refuse a tower that does not, and the game says so in its log (and
// leaves out a row whose tower is not on the platform at all).
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace crumble {

/// The platform reaches this far from the tower spot along x and z (m).
inline constexpr float kPlatformHalfSize = 6.0f;
/// The middle of a tower's footprint is at most this far from the spot (m).
inline constexpr float kSpotTolerance = 1.5f;

struct TowerPlacement {
  bool onPlatform = true;             ///< every block over the platform
  std::vector<std::string> problems;  ///< each in words; empty when it may be played as built
};

/// The world bounds of one block's colliders.
struct BlockBounds {
  eng::Vec3 lo, hi;
};
/// Judges a tower by the bounds of its blocks: the footprint by all of
/// them, the view by each block's corners (a ring's bounding box would
/// poke out of a view the ring itself stays in).
TowerPlacement JudgeTowerPlacement(const std::vector<BlockBounds>& blocks);

}  // namespace crumble
