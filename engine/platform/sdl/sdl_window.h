// The desktop window: SDL2 with an OpenGL 3.3 core context (OpenGL ES 3.0,
// that is WebGL 2, in the browser). Its events feed
// the engine's input: the left mouse button and touch screens are fingers
// (positions in drawable pixels, origin at the bottom left), keys are the
// engine's key codes (Escape and Android's back key are the back key), and
// typed text goes to focused text fields.
#pragma once

#include <memory>
#include <string>

#include "engine/core/math.h"

struct SDL_Window;

namespace eng {

class Input;

struct WindowOptions {
  std::string title = "Crumble";
  int width = 540;  ///< window size in screen points
  int height = 960;
  bool vsync = true;
};

class SdlWindow {
 public:
  /// Opens the window and its context. Returns nullptr with `error` set when
  /// there is no display (SDL's offscreen or dummy driver counts as none
  /// unless SDL_VIDEODRIVER names it) or no OpenGL 3.3 context.
  static std::unique_ptr<SdlWindow> open(const WindowOptions& options, std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  /// Takes every pending event into `input`. Returns false once the window was closed.
  bool pollEvents(Input& input);
  /// The window is minimised: the caller pauses (no steps, no drawing).
  bool minimized() const { return minimized_; }
  /// Waits up to `milliseconds` for an event (while paused).
  void waitForEvent(int milliseconds);
  /// The size of the drawable area in pixels.
  Vec2 drawableSize() const;
  void swap();
  void minimize();
  /// Sets the window's size in screen points (the browser's canvas size).
  void resize(int width, int height);
  /// The drawing buffer's size when the caller sizes it itself (the browser
  /// build caps the canvas's pixel ratio behind the window's back); 0 x 0:
  /// the window's own. Drawing and touches both follow it.
  void setDrawableSize(int width, int height) { drawableOverride_ = {width, height}; }
  /// Whether the driver accepted the swap interval that was asked for.
  bool vsyncActive() const { return vsyncActive_; }
  /// "OpenGL <version> on <renderer>".
  std::string describeContext() const;
  /// Puts `text` on the desktop's clipboard; returns what went wrong, or empty.
  std::string setClipboardText(const std::string& text);

 private:
  SdlWindow() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool minimized_ = false;
  bool mouseDown_ = false;
  bool vsyncActive_ = false;
  struct {
    int w = 0, h = 0;
  } drawableOverride_;
};

/// Seconds since an arbitrary start, from the high-resolution counter.
double secondsNow();
/// Opens a link with the desktop's handler; returns an empty text or what went wrong.
std::string openUrl(const std::string& url);

}  // namespace eng
