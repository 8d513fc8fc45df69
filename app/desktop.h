// The desktop front end: an SDL2 window with an OpenGL 3.3 context, the
// mouse (and touch screens) as fingers, SDL audio, and the frame loop.
#pragma once

#include <functional>
#include <string>

namespace eng {
class Engine;
}

namespace crumble {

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
};

/// Opens the window and runs the engine in it. Returns false (with `error`)
/// when no window can be opened, so the caller can run headless instead.
bool runDesktop(eng::Engine& engine, const DesktopOptions& options, std::string& error);

}  // namespace crumble
