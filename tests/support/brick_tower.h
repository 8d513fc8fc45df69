// The stacked brick tower that the physics tests, the physics benchmark and
// the render benchmark share: side x side blocks per level, level on level,
// centred on the origin and resting on y = 0.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace testbeds {

struct BrickTower {
  int sideX = 3;
  int sideZ = 3;
  int levels = 10;
  eng::Vec3 blockSize{0.98f, 0.5f, 0.98f};
  /// Blocks in the whole tower.
  int count() const { return sideX * sideZ * levels; }
  /// Centre of block (x, z) on level y.
  eng::Vec3 position(int x, int y, int z) const;
};

/// Builds the first `blocks` blocks of `tower` (all when negative), level by
/// level, each with a box collider and a 1 kg rigid body, and a renderer when
/// `material` is given, under `root` (a scene root when null).
std::vector<eng::Object*> buildBrickTower(eng::Engine& engine, const BrickTower& tower,
                                          eng::Object* root, eng::MaterialRef material = nullptr,
                                          int blocks = -1);

}  // namespace testbeds
