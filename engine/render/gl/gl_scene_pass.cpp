// One camera's 3D pass: renderers batched by mesh, texture and pass (one
// draw per batch, whatever the block count: merged copies of a small mesh,
// instances of a larger one) with a program per kind of surface, the ground marking
// the stencil so planar shadows fall only on it, deformed meshes drawn one
// by one, glass after everything opaque, then trajectory ribbons facing the
// camera and, with the debug overlay, wire spheres.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/camera.h"
#include "engine/render/debug_draw.h"
#include "engine/render/gl/gl_internal.h"
#include "engine/render/renderers.h"
#include "engine/render/trajectory_line.h"
#include "engine/scene/engine.h"
#include "engine/ui/sprites.h"

namespace eng::gl {

namespace {

// From the upper left, over the viewer's shoulder.
const Vec3 kLight = glm::normalize(Vec3(0.45f, -1.0f, 0.35f));
constexpr float kAmbient = 0.4f;

enum Pass { kGround = 0, kOpaque = 1, kTransparent = 2 };

struct BatchKey {
  const Mesh* mesh;
  GLuint tex;
  int pass;
  bool bevel;
  bool operator<(const BatchKey& o) const {
    return std::tie(pass, mesh, tex, bevel) < std::tie(o.pass, o.mesh, o.tex, o.bevel);
  }
};

/// One batch's copies in the frame's order, with each one's renderer, its
/// distance from the eye (squared) and whether it casts a shadow.
struct Batch {
  std::vector<Instance> list;
  std::vector<const MeshRenderer*> owners;
  std::vector<float> distance;
  std::vector<char> casts;
  size_t casting = 0;
  float nearest = 1e30f;
};

/// Everything one pass draws, sorted out of the frame's renderers.
struct SceneBatches {
  std::map<BatchKey, Batch> batches;
  /// The opaque batches near to far, the ground last: the depth test then
  /// skips the shading of what nearer blocks hide (the platform behind the
  /// tower was shaded first and drawn over).
  std::vector<std::pair<const BatchKey*, const Batch*>> opaqueOrder;
  std::map<const Mesh*, MeshRef> meshes;
  std::vector<SkinnedMeshRenderer*> skinned;
  float groundY = -1e9f;
  bool hasGround() const { return groundY > -1e8f; }
};

Instance instanceOf(const MeshRenderer& r) {
  Instance inst;
  std::memcpy(inst.model, &r.transform().localToWorld()[0][0], 16 * sizeof(float));
  const Color c = r.sharedMaterial ? r.sharedMaterial->color : Color{};
  inst.color[0] = c.r, inst.color[1] = c.g, inst.color[2] = c.b, inst.color[3] = c.a;
  return inst;
}

/// The camera's view volume as six planes (inside: a.xyz . p + a.w >= 0).
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& viewProj) {
    const Mat4 t = glm::transpose(viewProj);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
  }
  /// False only when the box lies wholly outside one plane.
  bool mayShow(const Bounds& b) const {
    for (const Vec4& p : planes) {
      const Vec3 far(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y,
                     p.z >= 0 ? b.max.z : b.min.z);
      if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
    }
    return true;
  }
};

SceneBatches sortOut(GlRenderer::Impl& m, const Frame& frame, const Camera& cam,
                     const Mat4& viewProj) {
  SceneBatches out;
  const Frustum view(viewProj);
  const Vec3 eye = cam.transform().position();
  for (MeshRenderer* r : frame.renderers) {
    if (!cam.drawsLayer(r->object().layer())) continue;
    // Out of view: neither drawn nor casting (its shadow falls next to it).
    if (!r->receiveShadows && !view.mayShow(r->bounds())) continue;
    // Only a mesh with blend shapes can be deformed (no cast for the others).
    if (auto* s = r->mesh->blendShapes.empty() ? nullptr : dynamic_cast<SkinnedMeshRenderer*>(r);
        s && s->blendShapeCount() > 0) {
      out.skinned.push_back(s);
      continue;
    }
    const Material* mat = r->sharedMaterial.get();
    const Instance inst = instanceOf(*r);
    const GLuint tex = mat && !mat->texture.empty()
                           ? m.texture(SpriteRegistry::of(m.engine).find(mat->texture))
                           : 0;
    const int pass =
        r->receiveShadows
            ? kGround
            : (mat && (mat->transparent || inst.color[3] < 1.0f) ? kTransparent : kOpaque);
    const Bounds bounds = r->bounds();
    if (pass == kGround) out.groundY = std::max(out.groundY, bounds.max.y);
    Batch& batch = out.batches[{r->mesh.get(), tex, pass, mat && mat->bevel}];
    const Vec3 toEye = bounds.center() - eye;
    const float d = glm::dot(toEye, toEye);
    const bool casts = r->castShadows && pass != kGround;
    batch.list.push_back(inst);
    batch.owners.push_back(r);
    batch.distance.push_back(d);
    batch.casts.push_back(casts);
    batch.casting += casts;
    batch.nearest = std::min(batch.nearest, d);
    out.meshes[r->mesh.get()] = r->mesh;
  }
  for (const auto& [key, batch] : out.batches)
    if (key.pass != kTransparent) out.opaqueOrder.emplace_back(&key, &batch);
  std::stable_sort(
      out.opaqueOrder.begin(), out.opaqueOrder.end(), [](const auto& a, const auto& b) {
        const bool groundA = a.first->pass == kGround, groundB = b.first->pass == kGround;
        if (groundA != groundB) return groundB;
        return a.second->nearest < b.second->nearest;
      });
  return out;
}

/// Small meshes drawn in many copies (a tower's blocks and their shadows)
/// are merged into one plain draw of their corners, moved here: software
/// rasterisers (Mesa's and the browser's SwiftShader) set up each copy of an
/// instanced draw as a draw of its own, which costs far more than moving a
/// few thousand corners on the CPU. Larger meshes stay instanced.
constexpr size_t kMergedCornersAtMost = 64;

bool mergesCopies(const Mesh& mesh, size_t copies) {
  return copies > 1 && mesh.positions.size() <= kMergedCornersAtMost;
}

/// Copy `inst` of `mesh` as merged corners, written at `out`.
void mergedCorners(const Mesh& mesh, const Instance& inst, float* out) {
  const Mat4 model = glm::make_mat4(inst.model);
  const glm::mat3 turn(model);
  for (size_t i = 0; i < mesh.positions.size(); ++i, out += kMergedFloats) {
    const Vec3 p = Vec3(model * Vec4(mesh.positions[i], 1.0f));
    const Vec3 n = turn * normalAt(mesh, i);
    const Vec2 uv = uvAt(mesh, i);
    const float corner[kMergedFloats] = {
        p.x,  p.y,  p.z,           n.x,           n.y,           n.z,
        uv.x, uv.y, inst.color[0], inst.color[1], inst.color[2], inst.color[3]};
    std::memcpy(out, corner, sizeof corner);
  }
}

/// Puts `batch`'s copies of `mesh` in the buffers kept for `key` (made if
/// there are none, left bound) and returns them. The slots' order is set
/// when the batch's renderers change: near to far, or far to near for glass
/// (`farFirst`, which is sorted again every frame, as blending needs). Then
/// only the slots whose copy moved are sent again: a standing tower sends
/// nothing, a falling one the blocks that fall.
KeptBatch& sendBatch(GlRenderer::Impl& m, RenderStats& stats, const MeshRef& meshRef,
                     const Batch& batch, const KeptKey& key, bool farFirst) {
  const Mesh& mesh = *meshRef;
  KeptBatch& kept = m.kept[key];
  kept.drawnAt = m.scenesDrawn;
  const size_t n = batch.list.size();
  const bool merged = mergesCopies(mesh, n);
  // A batch that turns from one copy to more (or back) changes kind.
  if (kept.vao && kept.instanced == merged) releaseKept(kept);
  const bool fresh = !kept.vao || kept.owners != batch.owners;
  if (fresh || farFirst) {
    kept.order.resize(n);
    for (size_t i = 0; i < n; ++i) kept.order[i] = static_cast<unsigned>(i);
    std::sort(kept.order.begin(), kept.order.end(), [&](unsigned a, unsigned b) {
      return farFirst ? batch.distance[a] > batch.distance[b]
                      : batch.distance[a] < batch.distance[b];
    });
  }
  std::vector<Instance>& list = m.slotted;
  list.resize(n);
  for (size_t s = 0; s < n; ++s) list[s] = batch.list[kept.order[s]];
  if (!kept.vao) {
    if (merged)
      makeMerged(kept);
    else
      makeInstanced(kept, m.gpu(meshRef));
  }
  glBindVertexArray(kept.vao);
  const size_t slotFloats = mesh.positions.size() * kMergedFloats;
  const size_t slotBytes = merged ? slotFloats * sizeof(float) : sizeof(Instance);
  glBindBuffer(GL_ARRAY_BUFFER, kept.vbo);
  if (fresh) {
    if (merged) {
      std::vector<float>& v = m.mergedVertices;
      std::vector<unsigned>& ix = m.mergedIndices;
      v.resize(n * slotFloats);
      ix.clear();
      ix.reserve(n * mesh.indices.size());
      for (size_t s = 0; s < n; ++s) {
        mergedCorners(mesh, list[s], v.data() + s * slotFloats);
        const auto base = static_cast<unsigned>(s * mesh.positions.size());
        for (unsigned k : mesh.indices) ix.push_back(base + k);
      }
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                   GL_DYNAMIC_DRAW);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ix.size() * sizeof(unsigned)),
                   ix.data(), GL_STATIC_DRAW);
      stats.sceneBytes +=
          static_cast<long>(v.size() * sizeof(float) + ix.size() * sizeof(unsigned));
      kept.count = static_cast<GLsizei>(ix.size());
    } else {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * slotBytes), list.data(),
                   GL_DYNAMIC_DRAW);
      stats.sceneBytes += static_cast<long>(n * slotBytes);
    }
    kept.owners = batch.owners;
    kept.copies = list;
    return kept;
  }
  // The same renderers: each run of slots whose copies moved is sent again.
  std::vector<float>& v = m.mergedVertices;
  for (size_t s = 0; s < n;) {
    if (std::memcmp(&kept.copies[s], &list[s], sizeof(Instance)) == 0) {
      ++s;
      continue;
    }
    size_t end = s + 1;
    while (end < n && std::memcmp(&kept.copies[end], &list[end], sizeof(Instance)) != 0) ++end;
    const void* data = &list[s];
    if (merged) {
      v.resize((end - s) * slotFloats);
      for (size_t k = s; k < end; ++k)
        mergedCorners(mesh, list[k], v.data() + (k - s) * slotFloats);
      data = v.data();
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(s * slotBytes),
                    static_cast<GLsizeiptr>((end - s) * slotBytes), data);
    stats.sceneBytes += static_cast<long>((end - s) * slotBytes);
    std::copy(list.begin() + static_cast<long>(s), list.begin() + static_cast<long>(end),
              kept.copies.begin() + static_cast<long>(s));
    s = end;
  }
  return kept;
}

/// Draws a kept batch (bound by sendBatch) with the program in use.
void drawKept(GlRenderer::Impl& m, RenderStats& stats, const MeshRef& mesh, const KeptBatch& kept) {
  glBindVertexArray(kept.vao);
  ++stats.drawCalls;
  stats.meshInstances += static_cast<int>(kept.copies.size());
  if (kept.instanced) {
    glDrawElementsInstanced(GL_TRIANGLES, m.gpu(mesh).count, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(kept.copies.size()));
    return;
  }
  // The model matrix's attributes are off in this layout: they read as these.
  glVertexAttrib4f(3, 1, 0, 0, 0);
  glVertexAttrib4f(4, 0, 1, 0, 0);
  glVertexAttrib4f(5, 0, 0, 1, 0);
  glVertexAttrib4f(6, 0, 0, 0, 1);
  glDrawElements(GL_TRIANGLES, kept.count, GL_UNSIGNED_INT, nullptr);
}

KeptKey colourKey(const Camera& cam, const BatchKey& key) {
  return {&cam, key.mesh, meshVariant(key.tex != 0, key.bevel), key.tex, key.pass};
}

/// Sends and draws one batch in its colours.
void drawBatch(GlRenderer::Impl& m, RenderStats& stats, const Camera& cam, const SceneBatches& b,
               const BatchKey& key, const Batch& batch) {
  glUseProgram(m.meshPrograms[static_cast<size_t>(meshVariant(key.tex != 0, key.bevel))].id());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, key.tex ? key.tex : m.whiteTexture);
  const MeshRef& mesh = b.meshes.at(key.mesh);
  drawKept(m, stats, mesh,
           sendBatch(m, stats, mesh, batch, colourKey(cam, key), key.pass == kTransparent));
}

/// Drops the kept batches no scene drew for a while (a tower of a level gone).
void dropStaleKept(GlRenderer::Impl& m) {
  constexpr long kKeptScenes = 120;
  if (++m.scenesDrawn % 60 != 0) return;
  for (auto it = m.kept.begin(); it != m.kept.end();)
    if (it->second.drawnAt < m.scenesDrawn - kKeptScenes) {
      releaseKept(it->second);
      it = m.kept.erase(it);
    } else {
      ++it;
    }
}

void drawOpaque(GlRenderer::Impl& m, RenderStats& stats, const Camera& cam, const SceneBatches& b) {
  for (const auto& [keyRef, batch] : b.opaqueOrder) {
    const BatchKey& key = *keyRef;
    // The ground marks the stencil so shadows fall only on it.
    if (key.pass == kGround) {
      glStencilFunc(GL_ALWAYS, 1, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    } else {
      glStencilFunc(GL_ALWAYS, 0, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    drawBatch(m, stats, cam, b, key, *batch);
  }
}

/// Deformed meshes: their vertices come from the CPU each frame, one draw each.
void drawSkinned(GlRenderer::Impl& m, RenderStats& stats, const SceneBatches& b) {
  if (b.skinned.empty()) return;
  glUseProgram(m.meshPrograms[kPlain].id());
  glStencilFunc(GL_ALWAYS, 0, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  for (SkinnedMeshRenderer* s : b.skinned) {
    const auto positions = s->deformedPositions();
    const Mesh& mesh = *s->mesh;
    std::vector<float> data;
    data.reserve(positions.size() * 8);
    for (size_t i = 0; i < positions.size(); ++i) {
      const Vec3 n = normalAt(mesh, i);
      const Vec2 uv = uvAt(mesh, i);
      data.insert(data.end(),
                  {positions[i].x, positions[i].y, positions[i].z, n.x, n.y, n.z, uv.x, uv.y});
    }
    const Instance inst = instanceOf(*s);
    glBindVertexArray(m.skinnedVao);
    // The buffers hold the last deformed mesh sent: the same one, bent the
    // same way and in the same place (a ball waiting in the cannon), is
    // drawn from them again.
    const bool same = m.skinnedSentMesh == &mesh && m.skinnedSent == data &&
                      std::memcmp(&m.skinnedSentInstance, &inst, sizeof inst) == 0;
    if (!same) {
      glBindBuffer(GL_ARRAY_BUFFER, m.skinnedVbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)),
                   data.data(), GL_STREAM_DRAW);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.skinnedIbo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(unsigned)),
                   mesh.indices.data(), GL_STREAM_DRAW);
      glBindBuffer(GL_ARRAY_BUFFER, m.skinnedInstance);
      glBufferData(GL_ARRAY_BUFFER, sizeof(Instance), &inst, GL_STREAM_DRAW);
      stats.sceneBytes += static_cast<long>(
          data.size() * sizeof(float) + mesh.indices.size() * sizeof(unsigned) + sizeof(Instance));
      m.skinnedSentMesh = &mesh;
      m.skinnedSent = std::move(data);
      m.skinnedSentInstance = inst;
    }
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()),
                            GL_UNSIGNED_INT, nullptr, 1);
    ++stats.drawCalls;
  }
}

/// Shadows: flattened onto the ground along the light, darkening each ground
/// pixel once. A batch whose copies all cast is drawn from the buffers its
/// colours were drawn from (nothing is sent for its shadow); the casters of
/// a batch where some do not cast make a batch of their own.
void drawShadows(GlRenderer::Impl& m, RenderStats& stats, const Camera& cam,
                 const SceneBatches& b) {
  if (!b.hasGround()) return;
  const Program& shadow = m.meshPrograms[kShadow];
  bool begun = false;
  for (const auto& [key, batch] : b.batches) {
    if (key.pass == kGround || batch.casting == 0) continue;
    if (!begun) {
      begun = true;
      glUseProgram(shadow.id());
      glUniform1f(shadow.uniform("uPlaneY"), b.groundY);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      // Flattened along the light, the faces that face it cover the shadow once
      // and keep their winding; the others would only draw it again.
      glStencilFunc(GL_EQUAL, 1, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    }
    const MeshRef& mesh = b.meshes.at(key.mesh);
    const bool farFirst = key.pass == kTransparent;
    if (batch.casting == batch.list.size()) {
      // Glass is drawn after the shadows: its buffers are brought up to date here.
      drawKept(m, stats, mesh, sendBatch(m, stats, mesh, batch, colourKey(cam, key), farFirst));
      continue;
    }
    Batch casters;
    for (size_t i = 0; i < batch.list.size(); ++i)
      if (batch.casts[i]) {
        casters.list.push_back(batch.list[i]);
        casters.owners.push_back(batch.owners[i]);
        casters.distance.push_back(batch.distance[i]);
      }
    const KeptKey own{&cam, key.mesh, kShadow, key.tex, 16 + key.pass * 2 + key.bevel};
    drawKept(m, stats, mesh, sendBatch(m, stats, mesh, casters, own, false));
  }
}

void drawTransparent(GlRenderer::Impl& m, RenderStats& stats, const Camera& cam,
                     const SceneBatches& b) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (const auto& [key, batch] : b.batches)
    if (key.pass == kTransparent) drawBatch(m, stats, cam, b, key, batch);
}

/// Trajectory ribbons: a strip along the points, turned to face the camera.
void drawRibbons(GlRenderer::Impl& m, RenderStats& stats, const Frame& frame, const Camera& cam,
                 const Mat4& viewProj) {
  glDisable(GL_CULL_FACE);
  glUseProgram(m.lineProgram.id());
  glUniformMatrix4fv(m.lineProgram.uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
  glUniform1i(m.lineProgram.uniform("uTex"), 0);
  const Vec3 eye = cam.transform().position();
  for (TrajectoryLine* line : frame.lines) {
    if (!cam.drawsLayer(line->object().layer())) continue;
    const auto& pts = line->linePoints();
    std::vector<float> v;
    v.reserve(pts.size() * 18);
    float travelled = 0.0f;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Vec3 tangent =
          glm::normalize(pts[std::min(i + 1, pts.size() - 1)] - pts[i > 0 ? i - 1 : 0]);
      Vec3 side = glm::cross(tangent, glm::normalize(eye - pts[i]));
      side = glm::length(side) > 1e-5f ? glm::normalize(side) * (line->lineWidth * 0.5f) : Vec3(0);
      if (i > 0) travelled += glm::length(pts[i] - pts[i - 1]);
      const float t = static_cast<float>(i) / static_cast<float>(pts.size() - 1);
      const Color c{lerpUnclamped(line->startColor.r, line->endColor.r, t),
                    lerpUnclamped(line->startColor.g, line->endColor.g, t),
                    lerpUnclamped(line->startColor.b, line->endColor.b, t),
                    lerpUnclamped(line->startColor.a, line->endColor.a, t)};
      const float texU =
          travelled * line->textureTilingMultiplier / std::max(line->lineWidth, 1e-3f);
      for (int s = 0; s < 2; ++s) {
        const Vec3 p = pts[i] + (s ? side : -side);
        v.insert(v.end(), {p.x, p.y, p.z, texU, static_cast<float>(s), c.r, c.g, c.b, c.a});
      }
    }
    const SpriteRef sprite =
        line->lineTexture.empty() ? nullptr : SpriteRegistry::of(m.engine).find(line->lineTexture);
    glUniform1f(m.lineProgram.uniform("uUseTex"), sprite ? 1.0f : 0.0f);
    glBindTexture(GL_TEXTURE_2D, sprite ? m.texture(sprite) : m.whiteTexture);
    glBindVertexArray(m.lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.lineVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(v.size() / 9));
    ++stats.drawCalls;
  }
}

/// Wire spheres of the debug overlay: three circles each, on top of everything.
void drawDebugSpheres(GlRenderer::Impl& m, RenderStats& stats) {
  glDisable(GL_DEPTH_TEST);
  glUniform1f(m.lineProgram.uniform("uUseTex"), 0.0f);
  glBindTexture(GL_TEXTURE_2D, m.whiteTexture);
  glBindVertexArray(m.lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.lineVbo);
  for (const auto& s : DebugDraw::of(m.engine).spheres()) {
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<float> v;
      for (int i = 0; i <= 32; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 32.0f;
        Vec3 p(0);
        p[axis] = std::cos(a) * s.radius;
        p[(axis + 1) % 3] = std::sin(a) * s.radius;
        p += s.center;
        v.insert(v.end(), {p.x, p.y, p.z, 0, 0, s.color.r, s.color.g, s.color.b, s.color.a});
      }
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                   GL_STREAM_DRAW);
      glDrawArrays(GL_LINE_STRIP, 0, 33);
      ++stats.drawCalls;
    }
  }
}

}  // namespace

namespace {

template <class T>
void mixIn(std::uint64_t& h, const T& value) {
  h = mix(h, &value, sizeof value);
}

void mixIn(std::uint64_t& h, const std::string& text) {
  mixIn(h, text.size());
  h = mix(h, text.data(), text.size());
}

}  // namespace

std::uint64_t sceneDigest(const Frame& frame, const Camera& cam, int width, int height) {
  std::uint64_t h = kDigestStart;
  mixIn(h, width);
  mixIn(h, height);
  mixIn(h, cam.transform().localToWorld());
  mixIn(h, cam.fieldOfView);
  mixIn(h, cam.nearClipPlane);
  mixIn(h, cam.farClipPlane);
  mixIn(h, cam.cullingMask);
  for (const MeshRenderer* r : frame.renderers) {
    if (!cam.drawsLayer(r->object().layer())) continue;
    mixIn(h, r);
    mixIn(h, r->mesh.get());
    mixIn(h, r->transform().localToWorld());
    mixIn(h, r->castShadows);
    mixIn(h, r->receiveShadows);
    if (const Material* mat = r->sharedMaterial.get()) {
      mixIn(h, mat);
      mixIn(h, mat->color);
      mixIn(h, mat->transparent);
      mixIn(h, mat->bevel);
      mixIn(h, mat->texture);
    }
    if (auto* s =
            r->mesh->blendShapes.empty() ? nullptr : dynamic_cast<const SkinnedMeshRenderer*>(r))
      for (int i = 0; i < s->blendShapeCount(); ++i) mixIn(h, s->getBlendShapeWeight(i));
  }
  for (const TrajectoryLine* line : frame.lines) {
    if (!cam.drawsLayer(line->object().layer())) continue;
    for (const Vec3& p : line->linePoints()) mixIn(h, p);
    mixIn(h, line->lineWidth);
    mixIn(h, line->startColor);
    mixIn(h, line->endColor);
    mixIn(h, line->textureTilingMultiplier);
    mixIn(h, line->lineTexture);
  }
  return h | 1u;
}

void drawScene(GlRenderer::Impl& m, RenderStats& stats, const Frame& frame, Camera& cam, int width,
               int height, bool showDebug) {
  const Mat4 proj = glm::perspective(glm::radians(cam.fieldOfView),
                                     static_cast<float>(width) / static_cast<float>(height),
                                     cam.nearClipPlane, cam.farClipPlane);
  const Mat4 viewProj = proj * cam.viewMatrix();
  dropStaleKept(m);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);  // the view mirrors z, so outward faces wind clockwise on screen
  glCullFace(GL_BACK);
  for (const Program& p : m.meshPrograms) {
    glUseProgram(p.id());
    glUniformMatrix4fv(p.uniform("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    glUniform3fv(p.uniform("uLightDir"), 1, &kLight[0]);
    glUniform1f(p.uniform("uAmbient"), kAmbient);
    glUniform1i(p.uniform("uTex"), 0);
  }

  const SceneBatches batches = sortOut(m, frame, cam, viewProj);
  glEnable(GL_STENCIL_TEST);
  glStencilMask(0xff);
  drawOpaque(m, stats, cam, batches);
  drawSkinned(m, stats, batches);
  drawShadows(m, stats, cam, batches);
  glDisable(GL_STENCIL_TEST);
  drawTransparent(m, stats, cam, batches);
  drawRibbons(m, stats, frame, cam, viewProj);
  if (showDebug) drawDebugSpheres(m, stats);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

}  // namespace eng::gl
