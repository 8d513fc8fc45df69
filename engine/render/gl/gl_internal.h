// The OpenGL renderer's insides, shared by its files (included by
// engine/render/gl sources only). Each job has its own file:
//   gl_shaders.cpp     shader sources, compiling and linking
//   gl_resources.cpp   the GPU cache: meshes, sprite textures, frame buffers
//   gl_gather.cpp      what a frame draws, gathered from the scenes
//   gl_scene_pass.cpp  one camera's 3D pass: batches, shadows, glass,
//                      deformed meshes, ribbons, debug spheres
//   gl_ui_painter.cpp  the UI widgets painted into ImGui's draw lists
//   gl_imgui_draw.cpp  ImGui's draw data drawn with GL
//   gl_readback.cpp    pixels read back from the bound frame buffer
//   gl_renderer.cpp    the frame: off-screen cameras, UI behind, scene, UI on top
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/mesh.h"
#include "engine/ui/widgets.h"

struct ImGuiContext;
struct ImFont;
struct ImDrawList;
struct ImDrawCmd;

namespace eng {

class Camera;
class Canvas;
class MeshRenderer;
class TrajectoryLine;
struct RenderTexture;

namespace gl {

/// A program with the name its errors are logged under, compiled and linked
/// when it is first used (a context compiles only what it draws with) or
/// when the renderer prepares it ahead.
struct Program {
  std::string name;
  const char* vertex = nullptr;
  const char* fragment = nullptr;
  std::string defines;
  /// The linked program: made at the first call (0 when it does not link).
  GLuint id() const {
    if (!tried) make();
    return id_;
  }
  bool made() const { return tried; }
  void make() const;
  /// Uniform locations asked of GL so far (a program has a handful).
  mutable std::vector<std::pair<std::string, GLint>> locations = {};
  /// A uniform's location, asked of GL once and then remembered.
  GLint uniform(const char* uniformName) const {
    for (const auto& [n, at] : locations)
      if (n == std::string_view(uniformName)) return at;
    const GLint at = glGetUniformLocation(id(), uniformName);
    locations.emplace_back(uniformName, at);
    return at;
  }
  /// Deletes the program if it was made.
  void release() const {
    if (id_) glDeleteProgram(id_);
  }

 private:
  mutable GLuint id_ = 0;
  mutable bool tried = false;
};

/// The program of `vertex` and `fragment` (GLSL 330 core bodies), made when
/// first used. Compile and link errors are logged with the program's name; a
/// program that does not link is deleted and has id 0.
Program makeProgram(const std::string& name, const char* vertex, const char* fragment,
                    const std::string& defines = "");
const char* meshVertexShader();
const char* meshFragmentShader();
const char* lineVertexShader();
const char* lineFragmentShader();
const char* uiVertexShader();
const char* uiFragmentShader();
const char* uiOutlineFragmentShader();
const char* uiSolidFragmentShader();

struct GpuMesh {
  MeshRef keep;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
};

/// One drawn copy of a mesh: its model matrix and colour.
struct Instance {
  float model[16];
  float color[4];
};

/// Copies of a small mesh merged into one draw, kept on the GPU: the
/// renderers it was made of (in the frame's order), the order its slots take
/// them in (near to far, set when the renderers change: a block that falls
/// keeps its slot), and the copies its buffers hold. Only the slots of copies
/// that moved are sent again; a standing tower sends nothing. A mesh drawn in
/// copies by instancing keeps its copies the same way, in an instance buffer
/// of its own (`vbo`; the mesh's buffers are the GpuMesh's).
struct KeptBatch {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;  ///< indices of a merged batch
  bool instanced = false;
  std::vector<const MeshRenderer*> owners;
  std::vector<unsigned> order;  ///< slot -> index in `owners`
  std::vector<Instance> copies;
  long drawnAt = 0;
};
/// Which batch: the camera, the mesh, the shader variant, the texture and the pass.
using KeptKey = std::tuple<const Camera*, const Mesh*, int, GLuint, int>;
/// Makes a merged draw's vertex array and buffers (left bound), or an
/// instanced one's over `mesh`, and frees them.
void makeMerged(KeptBatch& batch);
void makeInstanced(KeptBatch& batch, const GpuMesh& mesh);
void releaseKept(KeptBatch& batch);

/// The kinds of surface the mesh shader is built for, as flags: a texture,
/// bevelled edges, or a flat shadow on the ground.
enum MeshVariant { kPlain = 0, kTextured = 1, kBevelled = 2, kShadow = 4 };
constexpr int kMeshVariants = 5;  // every mix of the first two, and the shadow
constexpr int meshVariant(bool textured, bool bevelled) {
  return (textured ? kTextured : 0) | (bevelled ? kBevelled : 0);
}

/// A merged corner: position, normal, uv and colour.
constexpr int kMergedFloats = 12;

struct FrameBuffer {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
  bool nearest = false;  ///< the colour texture is read texel for pixel (no filtering)
};
/// Frees a frame buffer's GL objects and empties it.
void destroyFrameBuffer(FrameBuffer& f);
/// The vertex layout of meshes (position, normal, uv first in each corner of
/// `floatsPerCorner` floats) for the bound buffer.
void setVertexLayout(int floatsPerCorner = 8);
/// A corner's normal and uv, for meshes that leave them out (up, and 0).
inline Vec3 normalAt(const Mesh& mesh, size_t i) {
  return i < mesh.normals.size() ? mesh.normals[i] : Vec3(0, 1, 0);
}
inline Vec2 uvAt(const Mesh& mesh, size_t i) {
  return i < mesh.uvs.size() ? mesh.uvs[i] : Vec2(0);
}
/// The per-instance layout (model matrix, colour) of `buffer`.
void setInstanceLayout(GLuint buffer);

/// What a frame draws, gathered once from every loaded scene.
struct Frame {
  std::vector<MeshRenderer*> renderers;
  std::vector<TrajectoryLine*> lines;
  std::vector<Canvas*> canvases;  // sorted by sorting order
  std::vector<Camera*> cameras;   // sorted by depth
  int visited = 0;                // components the walk looked at
};
void gather(Engine& engine, Frame& frame);

}  // namespace gl

struct GlRenderer::Impl {
  explicit Impl(Engine& engine) : engine(engine) {}
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  Engine& engine;
  /// The mesh programs, one per gl::MeshVariant.
  std::array<gl::Program, gl::kMeshVariants> meshPrograms;
  gl::Program lineProgram, uiProgram, uiOutlineProgram, uiSolidProgram;
  GLuint lineVao = 0, lineVbo = 0, uiVao = 0, uiVbo = 0, uiIbo = 0;
  GLuint occluderVao = 0, occluderVbo = 0;
  GLuint fontTexture = 0, whiteTexture = 0;
  GLuint skinnedVao = 0, skinnedVbo = 0, skinnedIbo = 0, skinnedInstance = 0;
  /// What the deformed meshes' buffers hold: the last one sent.
  const Mesh* skinnedSentMesh = nullptr;
  std::vector<float> skinnedSent;
  gl::Instance skinnedSentInstance{};
  /// The scene's batches of copies (merged on the CPU, or instanced), kept
  /// on the GPU while none of their copies moves.
  std::map<gl::KeptKey, gl::KeptBatch> kept;
  long scenesDrawn = 0;               ///< drawScene calls, for dropping batches not drawn
  std::vector<float> mergedVertices;  ///< reused from frame to frame
  std::vector<unsigned> mergedIndices;
  std::vector<gl::Instance> slotted;  ///< a batch's copies in its slots' order
  std::unordered_map<const Mesh*, gl::GpuMesh> meshes;
  std::unordered_map<const Sprite*, std::pair<SpriteRef, GLuint>> sprites;
  /// The interface's sprites packed into one texture (rows of shelves, each
  /// sprite with its edge pixels repeated twice around it so filtering never
  /// reads a neighbour): a canvas's images follow one another in one draw
  /// instead of a draw and a texture switch each.
  struct SpriteAtlas {
    GLuint texture = 0;
    int x = 0, y = 0, shelf = 0;  ///< where the next sprite goes, and the shelf's height
    bool full = false;
    /// Each sprite's place, as texture coordinates (u0, v0, u1, v1).
    std::unordered_map<const Sprite*, std::pair<SpriteRef, Vec4>> placed;
  } atlas;
  static constexpr int kAtlasSize = 1024;
  /// Sprites larger than this on a side keep a texture of their own.
  static constexpr int kAtlasLargest = 256;
  /// Where an interface image reads `sprite`: a texture, and the part of it
  /// (u0, v0, u1, v1) the sprite's 0..1 coordinates map to.
  std::pair<GLuint, Vec4> uiTexture(const SpriteRef& sprite);
  std::unordered_map<const RenderTexture*, std::pair<std::weak_ptr<RenderTexture>, gl::FrameBuffer>>
      targets;
  ImGuiContext* imgui = nullptr;
  std::shared_ptr<FontBake::Atlas> fontAtlas;  ///< shared with the context, outlives it
  ImFont* font = nullptr;
  Vec2 fontTexel{0.0f};  ///< the size of one texel of the font atlas, in uv
  /// The driver rasterises on the CPU (Mesa's llvmpipe or softpipe, SwiftShader):
  /// its threads draw only what has been flushed to them.
  bool cpuRasteriser = false;
  /// The frame buffer being drawn is this share of the frame's size on each
  /// side (the UI's scissor rectangles are given in the frame's pixels).
  Vec2 drawScale{1.0f};
  /// The last layOutUi painted a camera's image.
  bool paintedCameraImage = false;
  /// The context these objects were made in is gone: they are not freed.
  bool contextGone = false;

  /// Makes the programs, the shared buffers, the white texture and the font atlas.
  void create(std::shared_ptr<FontBake::Atlas> font);
  gl::GpuMesh& gpu(const MeshRef& mesh);
  /// The texture of a sprite (the white texture for none).
  GLuint texture(const SpriteRef& sprite);
  /// The frame buffer of an off-screen image, made or remade to its size.
  gl::FrameBuffer& target(const std::shared_ptr<RenderTexture>& rt);
  /// Frees a frame buffer made by target() for a temporary image.
  void dropTarget(const RenderTexture* rt);
};

namespace gl {

/// FNV-1a over `size` bytes, going on from `h` (start from kDigestStart):
/// the digests that tell a frame it may keep what it showed.
inline constexpr std::uint64_t kDigestStart = 14695981039346656037ull;
inline std::uint64_t mix(std::uint64_t h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
/// A digest of everything drawScene would draw for `camera` at `width` x
/// `height` (the camera, each renderer's mesh, material, place and shadow
/// switches, the deformed meshes' weights, the lines): the same digest, the
/// same picture.
std::uint64_t sceneDigest(const Frame& frame, const Camera& camera, int width, int height);
/// Draws the scene as `camera` sees it into the bound frame buffer.
void drawScene(GlRenderer::Impl& m, RenderStats& stats, const Frame& frame, Camera& camera,
               int width, int height, bool showDebug);
/// Paints `canvases` in order, leaving out `skip` (an image drawn as the
/// clear colour).
void drawUi(GlRenderer::Impl& m, RenderStats& stats, const std::vector<Canvas*>& canvases,
            int width, int height, const Image* skip = nullptr);
/// drawUi's first half: lays `canvases` out as ImGui's draw data, which
/// drawImGuiData then draws. Returns a digest of that data (never 0): the
/// same digest, with the same textures, draws the same pixels.
std::uint64_t layOutUi(GlRenderer::Impl& m, const std::vector<Canvas*>& canvases, int width,
                       int height, const Image* skip = nullptr);
/// The size the UI font is baked at (pixels), and the outline of outlined
/// text: 6 % of the drawn size, at least a pixel, which at the baked size is
/// this many texels of the atlas.
inline constexpr float kFontBakeSize = 64.0f;
inline constexpr float kOutlineShare = 0.06f;
inline constexpr float kOutlineTexels = kOutlineShare * kFontBakeSize;
/// Outlined text is drawn from the font's texture under this mark in its
/// commands' texture: the UI shader draws the outline and the text in one
/// pass from the glyphs' quads, and outlined labels batch like any texture.
inline constexpr std::intptr_t kOutlinedTexture = std::intptr_t{1} << 30;
/// The width of `text` at `fontSize` in the UI font (canvas units in, canvas units out).
float textWidth(const GlRenderer::Impl& m, const std::string& text, float fontSize);
/// What the canvases hide of the frame.
struct Cover {
  /// The opaque plain-colour image that covers the whole screen behind
  /// everything else, if the canvases at the back begin with one: clearing
  /// to its colour draws it for the price of the clear.
  const Image* backdrop = nullptr;
  /// The top-most front canvas that begins with an opaque image over the
  /// whole screen (a full-screen ad): nothing under it is drawn, from the 3D
  /// view to the canvases before it.
  int frontCanvas = -1;
  const Image* front = nullptr;
  /// Screen rectangles (pixels, origin bottom left) that opaque front images
  /// fill: the 3D view behind them need not be shaded.
  std::vector<std::pair<Vec2, Vec2>> opaque;
};
Cover coverOf(const std::vector<Canvas*>& canvases, int width, int height);
/// Marks `rects` in the depth buffer as nearest, so the 3D view's fragments
/// there fail the depth test before they are shaded.
void markOccluders(GlRenderer::Impl& m, const std::vector<std::pair<Vec2, Vec2>>& rects, int width,
                   int height);
/// The UI's projection: pixels with the origin at the top left (as ImGui
/// lays out) to clip space, column-major.
inline std::array<float, 16> uiProjection(int width, int height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  return {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
}
/// Paints the whole frame buffer in `color` (its alpha blends it over what is there).
void drawPlainLayer(GlRenderer::Impl& m, RenderStats& stats, const Color& color, int width,
                    int height);
/// The top-most of `canvases` that begins with a plain rectangle over the
/// whole screen (the dim behind a panel), and that image; -1 for none.
std::pair<int, const Image*> topDim(const std::vector<Canvas*>& canvases, int width, int height);
/// Draws ImGui's current draw data.
void drawImGuiData(GlRenderer::Impl& m, RenderStats& stats, int width, int height);
/// The bound frame buffer's pixels, rows top to bottom.
Pixels readRows(int width, int height);

}  // namespace gl

}  // namespace eng
