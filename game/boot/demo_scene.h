// A small stand-in scene for the main job until the game's own scenes exist:
// a spawner clones a block template on a timer, each block falls on its own
// simple motion, and a counter reports what happened.
#pragma once

#include <string>

namespace eng {
class Engine;
}

namespace crumble {

struct DemoReport {
  int spawned = 0;
  int destroyed = 0;
  int alive = 0;
  int frames = 0;
  double gameTime = 0.0;
  int preferenceRuns = 0;
  int soundsPlayed = 0;
};

/// Registers the scene "Demo" with the engine.
void registerDemoScene(eng::Engine& engine);
/// Loads "Demo", runs `frames` frames of 1/60 s and reports.
DemoReport runDemo(eng::Engine& engine, int frames);
std::string describe(const DemoReport& report);

}  // namespace crumble
