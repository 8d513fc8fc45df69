// The block templates of the game's towers: bricks, planks, chunks, cubes and
// dominoes in six colours, glass panes with pre-cut fragments, and frozen
// ice bricks. Tower files name these templates.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace crumble {

struct BlockColour {
  const char* name;
  eng::Color color;
};
/// The saturated block colours.
const std::vector<BlockColour>& BlockColours();

/// Builds every block template as an inactive child of `holder` and returns them.
std::vector<eng::Object*> CreateBlockTemplates(eng::Engine& engine, eng::Object& holder);

/// The names CreateBlockTemplates makes.
std::vector<std::string> BlockTemplateNames();

}  // namespace crumble
