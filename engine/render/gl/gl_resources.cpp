// The renderer's GPU cache: the programs and shared buffers made once, mesh
// buffers per mesh, textures per sprite, frame buffers per off-screen
// image, and freeing all of them with the renderer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <iterator>
#include <string>
#include <system_error>

#include <imgui.h>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_internal.h"

namespace eng {

// Shared between the bake and the renderer. The ImGui context made in create() takes only the
// address of `atlas`, so this must outlive that context.
struct FontBake::Atlas {
  ImFontAtlas atlas;
  ImFont* font = nullptr;
  std::string file;
  bool fallback = false;  ///< the file did not load: the built-in font stands in
};

namespace {

// Makes no GL call, so it can run on a thread with no context. The font's texture is made later,
// in create().
std::shared_ptr<FontBake::Atlas> bake(const std::string& file) {
  auto a = std::make_shared<FontBake::Atlas>();
  a->file = file;
  // Room around each glyph for its outline, which the UI shader draws from
  // the glyph's own quad grown by kOutlineTexels and samples up to as far
  // again beyond that (farther on text under 20 pixels, where the outline is
  // one whole pixel): with less, a letter's rim picks up bits of its
  // neighbours in the atlas (a stray mark beside a "1").
  a->atlas.TexGlyphPadding = 12;
  a->font = a->atlas.AddFontFromFileTTF(file.c_str(), gl::kFontBakeSize);
  if (!a->font) {
    a->fallback = true;
    a->font = a->atlas.AddFontDefault();
  }
  // Rasterises and packs the glyphs here, with the padding set above. ImGui would otherwise do it
  // at the first GetTexData call, on the renderer's thread in create().
  a->atlas.Build();
  return a;
}

}  // namespace

/// How the bake runs: on a thread of its own, or (in the page, which has no
/// threads) when the renderer asks for it.
constexpr std::launch kBakeLaunch =
#if defined(__EMSCRIPTEN__)
    std::launch::deferred;
#else
    std::launch::async;
#endif

FontBake::FontBake(std::string fontFile) {
  try {
    // `fontFile` is copied here, not moved: if the launch throws, the handler below still needs
    // the path.
    baking_ = std::async(kBakeLaunch, bake, fontFile);
  } catch (const std::system_error&) {  // no thread to be had: baked when asked
    baking_ = std::async(std::launch::deferred, bake, std::move(fontFile));
  }
}
// Destroying the future of an async launch waits for its thread, so dropping a bake that is still
// running blocks until its atlas is built. A deferred bake nobody asked for is dropped without
// running.
FontBake::~FontBake() = default;
FontBake::FontBake(FontBake&&) noexcept = default;
FontBake& FontBake::operator=(FontBake&&) noexcept = default;

namespace gl {

// Takes an empty or partly filled `f` too, since each name is tested. The reset at the end zeroes
// names and size, so a second call does nothing and target() sees the slot as unmade.
void destroyFrameBuffer(FrameBuffer& f) {
  if (f.fbo) glDeleteFramebuffers(1, &f.fbo);
  if (f.color) glDeleteTextures(1, &f.color);
  if (f.depth) glDeleteRenderbuffers(1, &f.depth);
  f = {};
}

namespace {

/// A vertex array with its vertex and index buffers, made and left bound.
void makeIndexedArray(GLuint& vao, GLuint& vertices, GLuint& indices) {
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vertices);
  glGenBuffers(1, &indices);
  // The vertex array comes first because it records the index buffer binding. The GL_ARRAY_BUFFER
  // binding is not recorded: each glVertexAttribPointer call captures it, so callers must set
  // their layout while `vertices` is still bound.
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vertices);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
}

}  // namespace

// Sets only the layout; sendBatch() gives both buffers their storage. `instanced` is not set here,
// and by it drawKept() chooses the plain draw.
void makeMerged(KeptBatch& batch) {
  // Position, normal, uv and colour per corner; the model matrix attributes
  // stay off and read as the identity (set at each draw).
  makeIndexedArray(batch.vao, batch.vbo, batch.ibo);
  setVertexLayout(kMergedFloats);
  glEnableVertexAttribArray(7);  // the colour, where an instance's would be
  // The colour follows 3 + 3 + 2 floats, at byte 32, in the order mergedCorners() writes. With no
  // divisor it advances per corner, not per copy.
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, kMergedFloats * sizeof(float),
                        reinterpret_cast<void*>(8 * sizeof(float)));
}

// Borrows the mesh's vertex and index buffers and owns only the vertex array and the instance
// buffer. `batch.ibo` is left unset so that releaseKept() does not free indices other batches of
// the mesh still use.
void makeInstanced(KeptBatch& batch, const GpuMesh& mesh) {
  glGenVertexArrays(1, &batch.vao);
  glBindVertexArray(batch.vao);
  // Attributes 0 to 2 capture the buffer bound now, the mesh's. setInstanceLayout() then binds the
  // batch's own for 3 to 7, so the two layout calls must each follow their binding.
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
  setVertexLayout();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
  glGenBuffers(1, &batch.vbo);
  setInstanceLayout(batch.vbo);
  batch.instanced = true;
}

// The vertex array's name tells whether there is anything to free. Clearing the whole batch also
// forgets its owners, order and copies, so the next sendBatch() rebuilds it in full.
void releaseKept(KeptBatch& batch) {
  if (!batch.vao) return;
  glDeleteVertexArrays(1, &batch.vao);
  // An instanced batch has no index buffer of its own; GL ignores a zero name in the list.
  const GLuint buffers[] = {batch.vbo, batch.ibo};
  glDeleteBuffers(2, buffers);
  batch = {};
}

// Acts on the vertex array and GL_ARRAY_BUFFER bound by the caller. Position, normal and uv always
// lead the corner, and extra floats only widen the stride: 8 floats make 32 bytes, with the normal
// at byte 12 and the uv at 24.
void setVertexLayout(int floatsPerCorner) {
  const auto stride = static_cast<GLsizei>(floatsPerCorner * sizeof(float));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(6 * sizeof(float)));
}

// A matrix takes four attributes of four floats, so 3 to 6 are the model's columns and 7 the
// colour, at bytes 0, 16, 32, 48 and 64. Instance must keep its 16 matrix floats first and the
// colour straight after. Leaves `buffer` bound.
void setInstanceLayout(GLuint buffer) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (int i = 0; i < 5; ++i) {
    glEnableVertexAttribArray(static_cast<GLuint>(3 + i));
    glVertexAttribPointer(static_cast<GLuint>(3 + i), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(static_cast<uintptr_t>(i * 4 * sizeof(float))));
    // One step per copy; without the divisor each corner would read a different instance's matrix.
    glVertexAttribDivisor(static_cast<GLuint>(3 + i), 1);
  }
}

}  // namespace gl

// Needs a current GL context and a non-null `baked`, which it keeps for as long as the renderer
// lives.
void GlRenderer::Impl::create(std::shared_ptr<FontBake::Atlas> baked) {
  if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
    const std::string renderer = name;
    for (const char* cpu : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"})
      if (renderer.find(cpu) != std::string::npos) cpuRasteriser = true;
  }
  // `v` is a set of flags and also the index drawing code looks programs up by. With kTextured and
  // kShadow set, the name is "mesh-TEXTURED-SHADOW" and the shaders get those two defines; with no
  // flag set they get none.
  for (int v = 0; v < gl::kMeshVariants; ++v) {
    std::string name = "mesh", defines;
    for (const auto& [flag, word] :
         {std::pair{gl::kTextured, "TEXTURED"}, std::pair{gl::kBevelled, "BEVEL"},
          std::pair{gl::kShadow, "SHADOW"}})
      if (v & flag) {
        name += std::string("-") + word;
        defines += std::string("#define ") + word + "\n";
      }
    meshPrograms[static_cast<size_t>(v)] =
        gl::makeProgram(name, gl::meshVertexShader(), gl::meshFragmentShader(), defines);
  }
  lineProgram = gl::makeProgram("line", gl::lineVertexShader(), gl::lineFragmentShader());
  uiProgram = gl::makeProgram("ui", gl::uiVertexShader(), gl::uiFragmentShader());
  uiOutlineProgram =
      gl::makeProgram("ui-outline", gl::uiVertexShader(), gl::uiOutlineFragmentShader());
  uiSolidProgram = gl::makeProgram("ui-solid", gl::uiVertexShader(), gl::uiSolidFragmentShader());

  // Ribbons and debug lines: position, uv, colour.
  glGenVertexArrays(1, &lineVao);
  glGenBuffers(1, &lineVbo);
  glBindVertexArray(lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
  glEnableVertexAttribArray(0);
  // 3 + 2 + 4 = 9 floats, 36 bytes a point. drawRibbons() and drawDebugSpheres() push their points
  // in this order, so a change here must be made there too.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 9 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 9 * sizeof(float),
                        reinterpret_cast<void*>(5 * sizeof(float)));

  // ImGui's vertices.
  gl::makeIndexedArray(uiVao, uiVbo, uiIbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  // GL_TRUE scales the packed colour bytes from 0..255 to 0..1.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, col)));

  // The occluders of the depth pre-pass: position, uv, colour as floats.
  glGenVertexArrays(1, &occluderVao);
  glGenBuffers(1, &occluderVbo);
  glBindVertexArray(occluderVao);
  glBindBuffer(GL_ARRAY_BUFFER, occluderVbo);
  for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
  // Only x and y are supplied; GL fills the missing z with 0 and w with 1. The stride is 2 + 2 + 4
  // floats.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                        reinterpret_cast<void*>(2 * sizeof(float)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                        reinterpret_cast<void*>(4 * sizeof(float)));

  // Meshes deformed on the CPU: their vertices are uploaded each frame.
  gl::makeIndexedArray(skinnedVao, skinnedVbo, skinnedIbo);
  gl::setVertexLayout();
  // Holds a single Instance: a deformed mesh is drawn as one instanced copy, so it can use the
  // same mesh programs as the batches.
  glGenBuffers(1, &skinnedInstance);
  gl::setInstanceLayout(skinnedInstance);
  // Unbound so that a later index buffer binding does not overwrite the one recorded in
  // skinnedVao.
  glBindVertexArray(0);

  const unsigned char white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture);
  glBindTexture(GL_TEXTURE_2D, whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps; with only level 0 uploaded the texture would be
  // incomplete and not sample as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  IMGUI_CHECKVERSION();
  fontAtlas = std::move(baked);
  if (fontAtlas->fallback)
    Log::warning("UI font " + fontAtlas->file + " not found; using the built-in font");
  ImFontAtlas& atlas = fontAtlas->atlas;
  imgui = ImGui::CreateContext(&atlas);
  ImGuiIO& io = ImGui::GetIO();
  // A null name stops ImGui from saving window settings to disk.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  font = fontAtlas->font;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  glGenTextures(1, &fontTexture);
  glBindTexture(GL_TEXTURE_2D, fontTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
#if defined(__EMSCRIPTEN__)
  // WebGL has no swizzle: the atlas goes up as white with the glyphs' alpha.
  atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
#else
  // One byte a texel, read as white with the glyph's coverage for alpha:
  // the same texels as the four-byte form, a quarter of the upload.
  atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
  // Rows are `w` bytes with no padding. Under the default alignment of 4, a width of 510 would be
  // read as 512 bytes a row and the glyphs would shear. The default is put back after the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#endif
  fontTexel = {1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h)};
  // ImGui hands this id back in its draw commands, so the GL name travels as a pointer-sized
  // value.
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTexture)));
}

// Unless `contextGone` is set, the GL context must be current here. Both paths destroy the ImGui
// context in the body, before the members go, because it still points into fontAtlas.
GlRenderer::Impl::~Impl() {
  if (contextGone) {
    // The objects died with their context; freeing them would only make errors.
    if (imgui) ImGui::DestroyContext(imgui);
    return;
  }
  for (auto& [mesh, g] : meshes) {
    glDeleteVertexArrays(1, &g.vao);
    const GLuint buffers[] = {g.vbo, g.ibo};
    glDeleteBuffers(2, buffers);
  }
  for (auto& [sprite, entry] : sprites) glDeleteTextures(1, &entry.second);
  if (atlas.texture) glDeleteTextures(1, &atlas.texture);
  for (auto& [rt, entry] : targets) gl::destroyFrameBuffer(entry.second);
  for (auto& [key, batch] : kept) gl::releaseKept(batch);
  const GLuint arrays[] = {lineVao, uiVao, skinnedVao, occluderVao};
  glDeleteVertexArrays(static_cast<GLsizei>(std::size(arrays)), arrays);
  const GLuint buffers[] = {lineVbo,    uiVbo,       uiIbo,          skinnedVbo,
                            skinnedIbo, occluderVbo, skinnedInstance};
  glDeleteBuffers(static_cast<GLsizei>(std::size(buffers)), buffers);
  const GLuint textures[] = {fontTexture, whiteTexture};
  glDeleteTextures(static_cast<GLsizei>(std::size(textures)), textures);
  for (const gl::Program* p : {&lineProgram, &uiProgram, &uiOutlineProgram, &uiSolidProgram})
    p->release();
  for (const gl::Program& p : meshPrograms) p.release();
  if (imgui) ImGui::DestroyContext(imgui);
}

// Uploads a mesh at its first use and returns the cached buffers after that, so later changes to
// its positions or indices are not picked up. Leaves no vertex array bound on a first upload;
// callers bind theirs afterwards.
gl::GpuMesh& GlRenderer::Impl::gpu(const MeshRef& mesh) {
  auto it = meshes.find(mesh.get());
  if (it != meshes.end()) return it->second;
  gl::GpuMesh g;
  // The cache is keyed by address. Holding the mesh keeps that address from being reused by
  // another one, which would then be drawn with these buffers.
  g.keep = mesh;
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  std::vector<float> data;
  data.reserve(mesh->positions.size() * 8);
  for (size_t i = 0; i < mesh->positions.size(); ++i) {
    const Vec3 p = mesh->positions[i];
    const Vec3 n = gl::normalAt(*mesh, i);
    const Vec2 uv = gl::uvAt(*mesh, i);
    data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
  }
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
               GL_STATIC_DRAW);
  gl::setVertexLayout();
  glGenBuffers(1, &g.ibo);
  // Must happen while g.vao is bound, as the vertex array records it; makeInstanced() binds the
  // same buffer into its own arrays.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(unsigned)),
               mesh->indices.data(), GL_STATIC_DRAW);
  g.count = static_cast<GLsizei>(mesh->indices.size());
  glBindVertexArray(0);
  return meshes.emplace(mesh.get(), std::move(g)).first->second;
}

// Uploads once per sprite and keeps a reference to it, so its address stays a valid key. A null
// sprite gets the white texel. A first upload leaves the new texture bound.
GLuint GlRenderer::Impl::texture(const SpriteRef& sprite) {
  if (!sprite) return whiteTexture;
  auto it = sprites.find(sprite.get());
  if (it != sprites.end()) return it->second.second;
  GLuint t;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // Sprites store rows bottom to top, as GL wants them.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sprite->width, sprite->height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, sprite->pixels().data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  sprites[sprite.get()] = {sprite, t};
  return t;
}

// Returns the texture to bind and the sprite's uv rectangle in it as (left, bottom, right, top).
// Small sprites share one atlas, filled shelf by shelf; the others get a texture of their own and
// the whole 0..1 range.
std::pair<GLuint, Vec4> GlRenderer::Impl::uiTexture(const SpriteRef& sprite) {
  const Vec4 whole(0, 0, 1, 1);
  if (!sprite) return {whiteTexture, whole};
  if (auto it = atlas.placed.find(sprite.get()); it != atlas.placed.end())
    return {atlas.texture, it->second.second};
  // Linear filtering at a sprite's edge reads a neighbouring texel; the border makes that a copy
  // of the edge and not of the next sprite.
  constexpr int kPad = 2;
  const int w = sprite->width + 2 * kPad, h = sprite->height + 2 * kPad;
  const std::vector<unsigned char>& px = sprite->pixels();
  // The copy below needs at least one pixel each way, or the clamps have no valid range, and four
  // bytes for each pixel.
  if (atlas.full || sprite->width > kAtlasLargest || sprite->height > kAtlasLargest ||
      sprite->width <= 0 || sprite->height <= 0 ||
      px.size() < static_cast<size_t>(sprite->width) * sprite->height * 4)
    return {texture(sprite), whole};
  // A shelf is as high as its tallest sprite: 16 and 32 pixel sprites take 20 and 36 rows with
  // their borders, so the next shelf starts 36 rows up.
  if (atlas.x + w > kAtlasSize) {  // the next shelf
    atlas.x = 0;
    atlas.y += atlas.shelf;
    atlas.shelf = 0;
  }
  if (atlas.y + h > kAtlasSize) {
    // Stays set, even if a lower sprite would still fit. Those already placed are found before
    // this flag is tested.
    atlas.full = true;  // the rest keep textures of their own
    return {texture(sprite), whole};
  }
  if (!atlas.texture) {
    glGenTextures(1, &atlas.texture);
    glBindTexture(GL_TEXTURE_2D, atlas.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // The sprite with its edges repeated kPad pixels outwards (rows bottom to top, as in the sprite).
  std::vector<unsigned char> padded(static_cast<size_t>(w) * h * 4);
  for (int row = 0; row < h; ++row) {
    // For a sprite 16 high, h is 20: rows 0 to 2 read source row 0, rows 3 to 16 read 1 to 14, and
    // rows 17 to 19 read 15.
    const int sy = std::clamp(row - kPad, 0, sprite->height - 1);
    for (int col = 0; col < w; ++col) {
      const int sx = std::clamp(col - kPad, 0, sprite->width - 1);
      std::memcpy(&padded[(static_cast<size_t>(row) * w + col) * 4],
                  &px[(static_cast<size_t>(sy) * sprite->width + sx) * 4], 4);
    }
  }
  glBindTexture(GL_TEXTURE_2D, atlas.texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, atlas.x, atlas.y, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                  padded.data());
  const float k = 1.0f / static_cast<float>(kAtlasSize);
  // The rectangle leaves the border out: a 16 pixel sprite placed at x = 0 spans texels 2 to 18.
  const Vec4 place(static_cast<float>(atlas.x + kPad) * k, static_cast<float>(atlas.y + kPad) * k,
                   static_cast<float>(atlas.x + kPad + sprite->width) * k,
                   static_cast<float>(atlas.y + kPad + sprite->height) * k);
  atlas.placed[sprite.get()] = {sprite, place};
  atlas.x += w;
  atlas.shelf = std::max(atlas.shelf, h);
  return {atlas.texture, place};
}

// Returns the frame buffer for `rt`, remade when its size changes. Making one leaves the default
// frame buffer bound, so the caller must bind the result itself.
gl::FrameBuffer& GlRenderer::Impl::target(const std::shared_ptr<RenderTexture>& rt) {
  auto& slot = targets[rt.get()];
  gl::FrameBuffer& f = slot.second;
  // The weak reference does not keep the image alive. If it died and a new one took its address,
  // lock() no longer matches and the old buffers are replaced.
  if (f.fbo && slot.first.lock() == rt && f.width == rt->width && f.height == rt->height) return f;
  // Comes before the size is stored, because it resets all of `f`.
  gl::destroyFrameBuffer(f);
  slot.first = rt;
  f.width = rt->width;
  f.height = rt->height;
  glGenFramebuffers(1, &f.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
  glGenTextures(1, &f.color);
  glBindTexture(GL_TEXTURE_2D, f.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, f.width, f.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.color, 0);
  glGenRenderbuffers(1, &f.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
  // There is a stencil whatever the depth bits, since drawScene() confines shadows to the ground
  // with it. With no depth attachment the depth test passes for everything.
  glRenderbufferStorage(GL_RENDERBUFFER,
                        rt->depthBits > 0 ? GL_DEPTH24_STENCIL8 : GL_STENCIL_INDEX8, f.width,
                        f.height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                            rt->depthBits > 0 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT,
                            GL_RENDERBUFFER, f.depth);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return f;
}

// Looks up by address alone without reading `rt`; an image that was never drawn to has no entry
// and is ignored.
void GlRenderer::Impl::dropTarget(const RenderTexture* rt) {
  auto it = targets.find(rt);
  if (it == targets.end()) return;
  gl::destroyFrameBuffer(it->second.second);
  targets.erase(it);
}

}  // namespace eng
