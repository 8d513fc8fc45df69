// The content of the level scene "Level": the camera behind the cannon, the
// background behind everything, the coloured platform the tower stands on
// over a void (with the kill volume under it), the cannon's stand, the
// controllers (scene, battle, aiming) with the level table, the block and
// ball templates, the preview line and the red aim marker.
#pragma once

namespace eng {
class Engine;
class Scene;
}  // namespace eng

#include "engine/core/math.h"

namespace crumble {

/// The main camera of the level scene (tests find things on screen with them).
inline constexpr eng::Vec3 kLevelCameraPosition{0.0f, 5.2f, -6.8f};
inline constexpr eng::Vec3 kLevelCameraTarget{0.0f, 0.9f, 13.5f};
inline constexpr float kLevelFieldOfView = 50.0f;

void BuildLevelScene(eng::Engine& engine, eng::Scene& scene);

}  // namespace crumble
