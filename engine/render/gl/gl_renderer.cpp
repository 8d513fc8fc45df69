// The frame: cameras that draw into images first, then on the screen the
// canvases behind the 3D view, the main camera's scene and the canvases on
// top; screenshots at a resolution multiplier draw the whole frame again
// off screen. The jobs themselves live in the files gl_internal.h lists.
#include "engine/render/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/render/camera.h"
#include "engine/render/gl/gl_internal.h"
#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_layout.h"

namespace eng {

GlRenderer::GlRenderer(Engine& engine, FontBake font)
    : impl_(std::make_unique<Impl>(engine)), engine_(engine) {
  impl_->create(font.baking_.get());
  ScreenCapture::of(engine).setProvider([this](const ScreenCapture::Request& r, Pixels& out) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    if (r.camera) {
      out = renderCamera(*r.camera, vp[2] * r.superSize, vp[3] * r.superSize, r.transparent);
    } else if (r.superSize > 1) {
      out = renderLarge(vp[2] * r.superSize, vp[3] * r.superSize);
    } else {
      out = readScreen(vp[2], vp[3]);
    }
    return out.width > 0;
  });
  // Layout measures text with the font it is drawn in (widths scale with the size).
  TextMeasure::of(engine).setProvider([this](const std::string& text, float fontSize) {
    return gl::textWidth(*impl_, text, fontSize);
  });
}

GlRenderer::~GlRenderer() {
  ScreenCapture::of(engine_).setProvider(nullptr);
  TextMeasure::of(engine_).setProvider(nullptr);
}

void GlRenderer::setInterfaceContext(std::function<void(bool)> use) {
  useContext_ = std::move(use);
  use_(true);
  ui_ = std::make_unique<Impl>(engine_);
  ui_->create(impl_->fontAtlas);
  use_(false);
}

std::pair<int, int> GlRenderer::viewSizeFor(int width, int height) const {
  if (!ui_) return {width, height};
  const float s = std::clamp(viewScale, 0.05f, 1.0f);
  return {std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * s))),
          std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * s)))};
}

void GlRenderer::use_(bool interface) {
  if (useContext_) useContext_(interface);
}

void GlRenderer::render(int width, int height) {
  stats_ = {};
  gl::Frame frame;
  gl::gather(engine_, frame);
  stats_.gathered = frame.visited;
  // The canvases in front, and the cameras' images they show, belong to
  // the interface's context where there is one.
  Impl& m = *impl_;
  Impl& front = ui_ ? *ui_ : m;
  ++frameCount_;
  use_(true);
  bool imagesDrawn = false;
  for (Camera* cam : frame.cameras) {
    if (!cam->targetTexture) continue;
    const bool fresh = !front.targets.count(cam->targetTexture.get());
    if (!fresh && cam->frameInterval > 1 && frameCount_ % cam->frameInterval != 0) continue;
    gl::FrameBuffer& f = front.target(cam->targetTexture);
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glViewport(0, 0, f.width, f.height);
    glClearColor(cam->backgroundColor.r, cam->backgroundColor.g, cam->backgroundColor.b,
                 cam->backgroundColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl::drawScene(front, stats_, frame, *cam, f.width, f.height, false);
    imagesDrawn = true;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, drawTo_);
  glViewport(0, 0, width, height);
  Camera* main = Camera::main(engine_);
  const gl::Cover cover = gl::coverOf(frame.canvases, width, height);
  std::vector<Canvas*> behind, inFront;
  if (cover.front)
    inFront.assign(frame.canvases.begin() + cover.frontCanvas, frame.canvases.end());
  else
    for (Canvas* c : frame.canvases) (c->sortingOrder < 0 ? behind : inFront).push_back(c);
  // The interface's own context keeps what it showed when the canvases lay
  // out the same as the frame before and no camera image changed: a page
  // shows a canvas nothing was drawn on as it was.
  bool drawFront = true;
  if (ui_) {
    std::uint64_t digest = gl::layOutUi(front, inFront, width, height, cover.front);
    if (cover.front) digest = ~digest * 31 + std::hash<const void*>{}(cover.front);
    drawFront = imagesDrawn || digest != interfaceDigest_;
    interfaceDigest_ = digest;
    stats_.interfaceKept = !drawFront;
    if (drawFront) {
      // Over a clear (transparent) buffer the page lays over the view's,
      // which it stretches to the same size; or over a canvas's colour.
      const Color clear = cover.front ? cover.front->color : Color{0.0f, 0.0f, 0.0f, 0.0f};
      glClearColor(clear.r, clear.g, clear.b, cover.front ? 1.0f : 0.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      gl::drawImGuiData(front, stats_, width, height);
    }
  }
  if (cover.front) {
    // A canvas hides everything under it: only it and what lies above are drawn.
    if (!ui_) {
      glClearColor(cover.front->color.r, cover.front->color.g, cover.front->color.b, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      gl::drawUi(front, stats_, inFront, width, height, cover.front);
    }
    use_(false);
    viewSize_ = {0, 0};
    return;
  }
  use_(false);
  // The view (and the canvases behind it) at its own size: the frame's, or
  // with an interface context of its own, the share viewScale gives.
  viewSize_ = viewSizeFor(width, height);
  const int viewWidth = viewSize_.first, viewHeight = viewSize_.second;
  const Color bg = cover.backdrop ? cover.backdrop->color
                   : main         ? main->backgroundColor
                                  : Color{0.1f, 0.1f, 0.12f, 1.0f};
  // What lies under the top dim (with one context: the canvases under the
  // dim's, and the dim itself) is drawn with the view.
  const std::pair<int, const Image*> topDim =
      ui_ ? std::pair<int, const Image*>{-1, nullptr} : gl::topDim(inFront, width, height);
  const int dimAt = topDim.first;
  const Image* dim = topDim.second;
  const std::vector<Canvas*> under(inFront.begin(), inFront.begin() + std::max(dimAt, 0));
  const std::vector<Canvas*> above(inFront.begin() + std::max(dimAt, 0), inFront.end());
  // `kept`: drawn into the picture kept of the view, with the dim painted
  // whole; otherwise the 3D view is not shaded under opaque panels, and the
  // dim is painted with the rest of its canvas, around them.
  auto drawView = [&](bool kept) {
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m.drawScale = {static_cast<float>(viewWidth) / static_cast<float>(width),
                   static_cast<float>(viewHeight) / static_cast<float>(height)};
    gl::drawUi(m, stats_, behind, width, height, cover.backdrop);
    if (main) {
      // The 3D view is not shaded where opaque panels of the front will lie.
      if (!kept) gl::markOccluders(m, cover.opaque, width, height);
      gl::drawScene(m, stats_, frame, *main, width, height, debugOverlay);
    }
    m.drawScale = Vec2(1.0f);
    if (!ui_) gl::drawUi(m, stats_, under, width, height);
    if (kept && dim && dim->effectiveAlpha() > 0.0f)
      gl::drawPlainLayer(m, stats_,
                         {dim->color.r, dim->color.g, dim->color.b, dim->effectiveAlpha()}, width,
                         height);
  };
  // A view where nothing moved since the frame before is drawn once into a
  // picture, which the frames after show until something in it changes:
  // the 3D pass (and a panel's dim) costs one copy. Off-screen draws
  // (screenshots at a multiple of the size) and the debug overlay draw anew.
  // The 3D view and its clear colour are compared first: the canvases are
  // laid out for the comparison only while those hold still (a moving view
  // draws them anyway, and would lay them out twice). The frame after a
  // move takes the canvases as they were.
  bool same = false;
  if (main && drawTo_ == 0 && !debugOverlay) {
    const std::uint64_t scene =
        gl::mix(gl::sceneDigest(frame, *main, viewWidth, viewHeight), &bg, sizeof bg);
    std::optional<std::uint64_t> canvases;
    if (scene == stillScene_) {
      std::uint64_t c = gl::kDigestStart;
      for (const std::vector<Canvas*>* part : {&std::as_const(behind), &under}) {
        if (part->empty()) continue;
        const std::uint64_t laid = gl::layOutUi(m, *part, width, height, cover.backdrop);
        c = gl::mix(c, &laid, sizeof laid);
        if (m.paintedCameraImage && imagesDrawn) c = 0;  // a camera's image changed
      }
      if (c && dim) {
        const float dimColour[] = {dim->color.r, dim->color.g, dim->color.b, dim->effectiveAlpha()};
        c = gl::mix(gl::mix(c, &dim, sizeof dim), dimColour, sizeof dimColour);
      }
      canvases = c;
      same = *canvases != 0 && (!stillCanvases_ || *stillCanvases_ == *canvases);
    }
    stillScene_ = scene;
    stillCanvases_ = canvases;
  } else {
    stillScene_ = 0;
    stillCanvases_.reset();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, drawTo_);
  glViewport(0, 0, viewWidth, viewHeight);
  // The picture is made once the view has held still for a few frames: a
  // view that stops for a frame between moves (rubble settling block by
  // block) would pay for a picture each time and show it only once.
  stillFrames_ = same ? stillFrames_ + 1 : 0;
  if (!same) stillReady_ = false;
  // The picture is drawn on the screen and copied: drawn into a frame
  // buffer of its own, a software rasteriser would first build every
  // shader again for that buffer's format (a 20-30 ms frame, and again
  // when a panel's dim first goes into it). The first copy out of the
  // screen still costs about 20 ms once in a session.
  const auto copy = [&](GLuint from, GLuint to, int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, drawTo_);
  };
  if (stillReady_ || stillFrames_ >= kStillFrames) {
    if (!still_) still_ = std::make_shared<RenderTexture>();
    still_->name = "still view";
    still_->width = viewWidth;
    still_->height = viewHeight;
    still_->depthBits = 0;  // only copied into and out of
    const gl::FrameBuffer& kept = m.target(still_);
    if (!stillReady_) {
      drawView(true);
      copy(drawTo_, kept.fbo, viewWidth, viewHeight);
      stillReady_ = true;
    } else {
      copy(kept.fbo, drawTo_, viewWidth, viewHeight);
      stats_.viewKept = true;
    }
  } else {
    drawView(false);
    // A CPU rasteriser's threads start on the 3D view while this thread
    // paints the canvases on top. A GPU that draws in tiles would have to
    // store and reload the whole screen for it, so it gets the frame whole.
    if (main && m.cpuRasteriser) glFlush();
  }
  if (!ui_)
    gl::drawUi(front, stats_, above, width, height, stats_.viewKept || stillReady_ ? dim : nullptr);
}

bool GlRenderer::prepare() {
  // The view's context draws the scene (and the interface too when it has
  // no context of its own); the interface's draws the canvases.
  const auto next = [](const Impl& m, bool scene, bool interface) -> const gl::Program* {
    if (scene) {
      for (const gl::Program& p : m.meshPrograms)
        if (!p.made()) return &p;
      if (!m.lineProgram.made()) return &m.lineProgram;
    }
    if (interface)
      for (const gl::Program* p : {&m.uiProgram, &m.uiOutlineProgram, &m.uiSolidProgram})
        if (!p->made()) return p;
    return nullptr;
  };
  if (const gl::Program* p = next(*impl_, true, !ui_)) {
    p->make();
    return true;
  }
  if (!ui_) return false;
  if (const gl::Program* p = next(*ui_, false, true)) {
    use_(true);
    p->make();
    use_(false);
    return true;
  }
  return false;
}

void GlRenderer::rebuildForNewContext(bool interface) {
  // Everything held belonged to the lost context: the programs, buffers,
  // textures and frame buffers are made again, lazily where they always
  // are (meshes, sprites, cameras' images); the baked font is kept.
  std::unique_ptr<Impl>& lost = interface && ui_ ? ui_ : impl_;
  std::shared_ptr<FontBake::Atlas> atlas = lost->fontAtlas;
  lost->contextGone = true;
  lost = std::make_unique<Impl>(engine_);
  if (interface) interfaceDigest_ = 0;  // its canvas shows nothing now
  if (lost == impl_) {                  // the still view's picture went with the view's context
    stillReady_ = false;
    stillFrames_ = 0;
  }
  use_(interface);
  lost->create(std::move(atlas));
  use_(false);
}

void GlRenderer::flush() {
  glFlush();
}

Pixels GlRenderer::renderLarge(int width, int height) {
  // The whole frame again, at the larger size: the UI scales with the screen it is told about.
  Input& input = engine_.input();
  const Vec2 saved = input.screenSize();
  input.setScreenSize({static_cast<float>(width), static_cast<float>(height)});
  auto rt = std::make_shared<RenderTexture>();
  rt->width = width;
  rt->height = height;
  drawTo_ = impl_->target(rt).fbo;
  render(width, height);
  drawTo_ = 0;
  Pixels p = readScreen(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  impl_->dropTarget(rt.get());
  input.setScreenSize(saved);
  return p;
}

Pixels GlRenderer::readScreen(int width, int height) const {
  Pixels p = gl::readRows(width, height);
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;  // the screen is opaque
  return p;
}

Pixels GlRenderer::renderCamera(Camera& camera, int width, int height, bool transparent) {
  auto rt = std::make_shared<RenderTexture>();
  rt->width = width;
  rt->height = height;
  rt->depthBits = 32;
  gl::FrameBuffer& f = impl_->target(rt);
  gl::Frame frame;
  gl::gather(engine_, frame);
  glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
  glViewport(0, 0, width, height);
  const Color bg = camera.backgroundColor;
  glClearColor(bg.r, bg.g, bg.b, transparent ? 0.0f : 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  auto saved = camera.targetTexture;
  camera.targetTexture = rt;
  gl::drawScene(*impl_, stats_, frame, camera, width, height, false);
  camera.targetTexture = saved;
  Pixels p = gl::readRows(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  impl_->dropTarget(rt.get());
  return p;
}

}  // namespace eng
