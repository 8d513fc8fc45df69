// The stand-in main scene until the game's own scenes exist: a level-like
// view (background, ground platform, a tower from the content, a kill
// volume, a HUD) where an autoplay cannon lobs balls at the tower, with the
// services (save data, analytics, audio) running as the game runs them.
#pragma once

#include <string>

#include "engine/core/math.h"

namespace eng {
class Engine;
}

namespace crumble {

struct DemoReport {
  int spawned = 0;
  int frames = 0;
  double gameTime = 0.0;
  int preferenceRuns = 0;
  int soundsPlayed = 0;
  int towerBlocks = 0;
  int blocksDown = 0;
};

/// Where the demo's camera stands and looks; tests use them to find things on screen.
inline constexpr eng::Vec3 kDemoCameraPosition{0.0f, 7.0f, -13.0f};
inline constexpr eng::Vec3 kDemoCameraTarget{0.0f, 1.2f, 0.0f};
inline constexpr float kDemoFieldOfView = 50.0f;
inline constexpr const char* kDemoBackground = "F9DDE4";
inline constexpr const char* kDemoGround = "E38FA6";

/// "RRGGBB" to a colour; logs and gives magenta for text that is not six hex digits.
eng::Color HexColor(const std::string& text);

/// Registers the scene "Demo" with the engine, set up as level `level`
/// (1-based) of the level table: its tower, background and ground colours.
void registerDemoScene(eng::Engine& engine, int level = 1);
/// Loads "Demo" and queues it; the caller runs the frames.
void startDemo(eng::Engine& engine, int level = 1);
/// What happened so far.
DemoReport reportDemo(eng::Engine& engine);
/// Loads "Demo", runs `frames` frames of 1/60 s and reports.
DemoReport runDemo(eng::Engine& engine, int frames);
std::string describe(const DemoReport& report);

}  // namespace crumble
