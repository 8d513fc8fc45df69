// The shooting content: the six cannon skins as resources ("Cannon/<name>":
// a body, wheels or a stand, a barrel whose blend shape 0 squeezes it while
// the player aims, and a fire point at the muzzle), and the ball templates:
// entry k the ball of cannon k, entry 6 the burst of five balls.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace crumble {

class BulletBall;

struct BallTuning {
  float mass = 6.0f;     ///< kg; blocks weigh 1
  float radius = 0.35f;  ///< m
};

/// The cannon resources' names, in skin order.
const std::vector<std::string>& CannonNames();
/// The colours of skin k: body and trim (the shop and the offer show them too).
eng::Color CannonBodyColor(int skin);
eng::Color CannonTrimColor(int skin);

/// Registers "Cannon/<name>" for every skin (once per engine).
void RegisterCannons(eng::Engine& engine);
/// Builds the skin model of cannon `skin` under `parent` (without the Cannon
/// component): the carousel and the offer show these.
eng::Object* BuildCannonModel(eng::Engine& engine, int skin, eng::Object* parent);
/// Builds the seven ball templates, inactive, under `holder`.
std::vector<BulletBall*> BuildBallTemplates(eng::Engine& engine, eng::Object& holder,
                                            const BallTuning& tuning);

}  // namespace crumble
