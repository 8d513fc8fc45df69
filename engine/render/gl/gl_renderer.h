// The OpenGL 3.3 renderer of the desktop build: the 3D scene (one draw per
// batch: a small mesh's copies merged, a larger mesh's instanced; one
// directional light with ambient light, stencilled planar shadows
// on the shadow-receiving ground, transparent glass last), trajectory
// ribbons, cameras that draw into off-screen images, debug spheres, and the
// UI drawn with Dear ImGui's draw lists and font atlas (DejaVu Sans Bold).
// Canvases with a negative sorting order are drawn behind the 3D scene.
// Needs a current GL context; headless runs never make one.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "engine/render/screen_capture.h"

namespace eng {

class Engine;

struct RenderStats {
  int drawCalls = 0;
  int meshInstances = 0;
};

/// The UI font's glyphs baked into an atlas, which needs no GL: made before
/// the window opens, the bake runs on a thread of its own (where the build
/// has threads) while the window and its context are made, and the renderer
/// takes the atlas when it is made.
class FontBake {
 public:
  /// Starts baking `fontFile`, a TrueType font.
  explicit FontBake(std::string fontFile);
  ~FontBake();
  FontBake(FontBake&&) noexcept;
  FontBake& operator=(FontBake&&) noexcept;
  struct Atlas;

 private:
  friend class GlRenderer;
  std::future<std::shared_ptr<Atlas>> baking_;
};

class GlRenderer {
 public:
  /// `font`: the UI text's font, baking or baked. Shader sources use GLSL 330 core.
  GlRenderer(Engine& engine, FontBake font);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  /// Draws one frame into the default framebuffer of `width` x `height` pixels.
  void render(int width, int height);
  /// Hands the frame drawn to the driver without waiting for it: the caller
  /// can step the next frame while it is drawn, and swap after.
  void flush();
  /// Reads the frame just drawn (rows top to bottom).
  Pixels readScreen(int width, int height) const;
  /// Draws the whole frame again at `width` x `height` off screen and reads it (screenshots
  /// with a resolution multiplier).
  Pixels renderLarge(int width, int height);
  /// Draws one camera into an off-screen image and reads it back.
  Pixels renderCamera(class Camera& camera, int width, int height, bool transparent);
  const RenderStats& stats() const { return stats_; }
  bool debugOverlay = false;
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  Engine& engine_;
  unsigned drawTo_ = 0;  // framebuffer that render() draws into
  long frameCount_ = 0;  // frames rendered, for the off-screen cameras' intervals
  RenderStats stats_;
};

}  // namespace eng
