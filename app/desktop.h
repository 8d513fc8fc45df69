// The desktop front end: an SDL2 window with an OpenGL 3.3 context, the
// mouse (and touch screens) as fingers, SDL audio, and the frame loop.
#pragma once

#include <functional>
#include <string>

namespace eng {
class Engine;
}

namespace crumble {

/// What one frame of the window cost: its work (input, steps, drawing, the
/// swap; not the wait for the frame cap) and what it drew.
struct FrameReport {
  double workMs = 0.0;
  int drawCalls = 0;
  int meshInstances = 0;
  long sceneBytes = 0;  ///< vertex data sent for the scene's meshes
  int gathered = 0;     ///< components the frame's gather looked at
};

struct DesktopOptions {
  int frames = 0;  ///< 0: until the window closes
  bool fixedStep =
      false;  ///< frames of 1/60 s of game time whatever the clock (recordings, replays)
  std::string screenshot;  ///< written after the last frame
  bool debugOverlay = false;
  int width = 540;
  int height = 960;
  bool vsync = true;
  /// Frames a second at most (0: as fast as it goes). When the display's
  /// vsync holds the loop there already, nothing more is done; otherwise the
  /// loop sleeps to this rate.
  int fps = 60;
  /// Called between the window's input and each frame; returning false ends the run.
  std::function<bool()> beforeFrame;
  /// Called after each frame with what it cost (benchmarks).
  std::function<void(const FrameReport&)> afterFrame;
  /// Prints the run's frame times when the window closes.
  bool report = true;
  /// When the program started (eng::secondsNow()), for the start-up figure
  /// of that report; 0: not given.
  double startedAt = 0.0;
};

/// Opens the window and runs the engine in it. Returns false (with `error`)
/// when no window can be opened, so the caller can run headless instead.
bool runDesktop(eng::Engine& engine, const DesktopOptions& options, std::string& error);

}  // namespace crumble
