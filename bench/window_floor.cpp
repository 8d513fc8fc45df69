// What a window costs before the game does anything: opens the game's own
// window and OpenGL context, clears it and shows it once, and prints how
// long that took from the start of main(). The game's "first frame shown"
// figure (bench/startup.sh) cannot come in under this on the same machine.
#include <cstdio>
#include <string>

#include <epoxy/gl.h>

#include "engine/platform/sdl/sdl_window.h"

int main() {
  const double start = eng::secondsNow();
  std::string error;
  auto window = eng::SdlWindow::open({}, error);
  if (!window) {
    std::fprintf(stderr, "window_floor: %s\n", error.c_str());
    return 1;
  }
  const double opened = eng::secondsNow();
  glClearColor(0.5f, 0.7f, 0.9f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  window->swap();
  const double shown = eng::secondsNow();
  std::printf(
      "window floor: window and context open %.1f ms, first frame shown %.1f ms after the start\n",
      1000.0 * (opened - start), 1000.0 * (shown - start));
  return 0;
}
