// The OpenGL 3.3 renderer of the desktop build: the 3D scene (one draw per
// batch: a small mesh's copies merged, a larger mesh's instanced; one
// directional light with ambient light, stencilled planar shadows
// on the shadow-receiving ground, transparent glass last), trajectory
// ribbons, cameras that draw into off-screen images, debug spheres, and the
// UI drawn with Dear ImGui's draw lists and font atlas (DejaVu Sans Bold).
// Canvases with a negative sorting order are drawn behind the 3D scene.
// Needs a current GL context; headless runs never make one.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/render/screen_capture.h"

namespace eng {

struct RenderTexture;

class Engine;

struct RenderStats {
  int drawCalls = 0;
  int uiDrawCalls = 0;  ///< of drawCalls, those that paint canvases
  int meshInstances = 0;
  /// Bytes of vertex and index data sent for the scene's meshes (merged
  /// copies, instances, deformed meshes): none while nothing moves.
  long sceneBytes = 0;
  /// The interface's context showed what it drew the frame before: the same
  /// canvases to the pixel, so nothing was drawn there.
  bool interfaceKept = false;
  /// Components the frame's gather looked at (one walk of the loaded scenes).
  int gathered = 0;
  /// The 3D view (with the canvases behind it, and those under a panel's
  /// dim with the dim) came from the picture kept of it: nothing in it
  /// changed since the frame before.
  bool viewKept = false;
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

  /// Draws one frame into the default framebuffer of `width` x `height` pixels
  /// (with an interface context, the view into its own of viewSizeFor()).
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
  /// Compiles one of the shader programs a context will draw with that is
  /// not made yet (they are otherwise made at their first use, in the middle
  /// of a frame). Returns false once every one is made: a start can spread
  /// the work over several short tasks.
  bool prepare();
  /// Makes again everything the renderer holds in one of its contexts (the
  /// interface's, or the view's), after that context was lost and restored.
  void rebuildForNewContext(bool interface);
  bool debugOverlay = false;
  /// Frames in a row a view must hold still before it is drawn into a
  /// picture that the frames after show (RenderStats::viewKept).
  static constexpr int kStillFrames = 5;
  /// A second context for the canvases in front of the 3D view, with a frame
  /// buffer of the frame's size whose clear colour is transparent (a page
  /// lays its canvas over the view's and stretches the view's to the same
  /// size). `use(true)` makes it current, `use(false)` the view's; the
  /// view's is current before and after each call of the renderer. The
  /// view is then drawn at viewSizeFor() of the frame's size.
  void setInterfaceContext(std::function<void(bool interface)> use);
  /// The 3D view's resolution as a share of each side of the frame (at most
  /// 1), when the interface has a context of its own.
  float viewScale = 1.0f;
  /// The size in pixels the view's frame buffer has for a frame of `width` x `height`.
  std::pair<int, int> viewSizeFor(int width, int height) const;
  /// The size in pixels the 3D view was last drawn at.
  std::pair<int, int> viewSize() const { return viewSize_; }
  struct Impl;

 private:
  void use_(bool interface);
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<Impl> ui_;  // the interface's context, when it has one
  std::function<void(bool)> useContext_;
  Engine& engine_;
  unsigned drawTo_ = 0;                // framebuffer that render() draws into
  long frameCount_ = 0;                // frames rendered, for the off-screen cameras' intervals
  std::uint64_t interfaceDigest_ = 0;  // of what the interface's context shows (0: nothing yet)
  // The still view: digests of its 3D part and of its canvases (none when
  // they were not laid out), the frames in a row it was the same, and its
  // picture, made after kStillFrames of them.
  std::uint64_t stillScene_ = 0;
  std::optional<std::uint64_t> stillCanvases_;
  int stillFrames_ = 0;
  bool stillReady_ = false;
  std::shared_ptr<RenderTexture> still_;
  RenderStats stats_;
  std::pair<int, int> viewSize_{0, 0};
};

}  // namespace eng
