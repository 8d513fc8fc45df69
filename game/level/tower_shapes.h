// Tower shapes that the scene's generators do not make, built block by block
// as tower-file blocks: pyramids, staircases, arcades of arches, bridges
// between two stacks, towers on stilts, round walls and a tower behind a
// wall. Each shape stands on y = 0 around x = z = 0 (the cannon looks along
// +z); its blocks rest on the ground or squarely on the blocks below, with a
// hair of room between neighbours so nothing starts pressed together.
#pragma once

#include <string>
#include <vector>

#include "game/level/tower_builder.h"

namespace crumble {

struct ShapeSpec {
  std::string kind;     ///< one of TowerShapeKinds()
  int length = 0;       ///< along x: bricks of a course, arches, a deck's planks...
  int width = 0;        ///< along z: rows of a pyramid, a staircase's width...
  int height = 0;       ///< courses, steps or stories
  float radius = 0.0f;  ///< of a round wall (m)
  std::string block;    ///< the template of most blocks ("Brick_Red")
  std::string accent;   ///< lintels, decks and the front wall (empty: as block)
};

/// The shapes this file makes.
const std::vector<std::string>& TowerShapeKinds();

/// The blocks of a shape, or none with `error` saying what is wrong with the
/// spec (an unknown kind, a size out of its range).
std::vector<TowerBlock> MakeTowerShape(const ShapeSpec& spec, std::string& error);

}  // namespace crumble
