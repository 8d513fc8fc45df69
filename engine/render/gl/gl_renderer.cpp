#include "engine/render/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <tuple>
#include <typeinfo>
#include <map>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>
#include <imgui.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/debug_draw.h"
#include "engine/render/renderers.h"
#include "engine/render/trajectory_line.h"
#include "engine/scene/engine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "engine/ui/widgets.h"

namespace eng {

namespace {

const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform float uShadow;
uniform float uPlaneY;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUV;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 w = model * vec4(aPos, 1.0);
  if (uShadow > 0.5) {
    w.xyz -= uLightDir * ((w.y - uPlaneY) / uLightDir.y);
    w.y = uPlaneY + 0.003;
  }
  vNormal = mat3(model) * aNormal;
  vColor = aColor;
  vUV = aUV;
  gl_Position = uViewProj * w;
}
)";

const char* kMeshFragment = R"(
in vec3 vNormal;
in vec4 vColor;
in vec2 vUV;
uniform vec3 uLightDir;
uniform float uAmbient;
uniform float uShadow;
uniform float uUseTex;
uniform float uBevel;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  if (uShadow > 0.5) { fragColor = vec4(0.0, 0.0, 0.05, 0.28); return; }
  vec3 n = normalize(vNormal);
  float d = max(dot(n, -uLightDir), 0.0);
  vec4 c = vColor;
  if (uUseTex > 0.5) c *= texture(uTex, vUV);
  if (uBevel > 0.5) {
    // Box faces darken towards their edges: blocks read as rounded toys, one from the next.
    float e = min(min(vUV.x, 1.0 - vUV.x), min(vUV.y, 1.0 - vUV.y));
    c.rgb *= mix(0.72, 1.0, smoothstep(0.0, 0.12, e));
  }
  fragColor = vec4(c.rgb * (uAmbient + (1.0 - uAmbient) * d), c.a);
}
)";

const char* kLineVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
void main() { vUV = aUV; vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";

const char* kLineFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform float uUseTex;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { vec4 c = vColor; if (uUseTex > 0.5) c *= texture(uTex, vUV); fragColor = c; }
)";

const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUV;
out vec4 vColor;
void main() { vUV = aUV; vColor = aColor; gl_Position = uProj * vec4(aPos, 0.0, 1.0); }
)";

const char* kUiFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTex, vUV); }
)";

GLuint compile(GLenum type, const char* body) {
  // One body for desktop GL 3.3 core and GLSL ES 3.0: only the version line differs.
  const std::string src = std::string("#version 330 core\nprecision mediump float;\n") + body;
  const char* p = src.c_str();
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::error(std::string("shader: ") + log);
  }
  return s;
}

GLuint program(const char* vs, const char* fs) {
  GLuint p = glCreateProgram();
  GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

struct GpuMesh {
  MeshRef keep;
  GLuint vao = 0, vbo = 0, ibo = 0, instances = 0;
  GLsizei count = 0;
  GLsizeiptr instanceCapacity = 0;
};

struct Instance {
  float model[16];
  float color[4];
};

struct Fbo {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
};

ImU32 imColor(const Color& c, float alpha) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha, 0.0f, 1.0f)));
}

}  // namespace

struct GlRenderer::Impl {
  GLuint meshProgram = 0, lineProgram = 0, uiProgram = 0;
  GLuint lineVao = 0, lineVbo = 0, uiVao = 0, uiVbo = 0, uiIbo = 0;
  GLuint fontTexture = 0, whiteTexture = 0;
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<const Sprite*, std::pair<SpriteRef, GLuint>> sprites;
  std::unordered_map<const RenderTexture*, std::pair<std::weak_ptr<RenderTexture>, Fbo>> targets;
  ImGuiContext* imgui = nullptr;
  ImFont* font = nullptr;
  GLuint skinnedVao = 0, skinnedVbo = 0, skinnedIbo = 0, skinnedInstance = 0;

  GpuMesh& gpu(const MeshRef& mesh) {
    auto it = meshes.find(mesh.get());
    if (it != meshes.end()) return it->second;
    GpuMesh g;
    g.keep = mesh;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    std::vector<float> data;
    for (size_t i = 0; i < mesh->positions.size(); ++i) {
      const Vec3 p = mesh->positions[i];
      const Vec3 n = i < mesh->normals.size() ? mesh->normals[i] : Vec3(0, 1, 0);
      const Vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : Vec2(0);
      data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
    }
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    setVertexLayout();
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(unsigned)),
                 mesh->indices.data(), GL_STATIC_DRAW);
    g.count = static_cast<GLsizei>(mesh->indices.size());
    glGenBuffers(1, &g.instances);
    setInstanceLayout(g.instances);
    glBindVertexArray(0);
    return meshes.emplace(mesh.get(), std::move(g)).first->second;
  }

  static void setVertexLayout() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
  }

  static void setInstanceLayout(GLuint buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (int i = 0; i < 5; ++i) {
      glEnableVertexAttribArray(static_cast<GLuint>(3 + i));
      glVertexAttribPointer(static_cast<GLuint>(3 + i), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<void*>(static_cast<uintptr_t>(i * 4 * sizeof(float))));
      glVertexAttribDivisor(static_cast<GLuint>(3 + i), 1);
    }
  }

  GLuint texture(const SpriteRef& sprite) {
    if (!sprite) return whiteTexture;
    auto it = sprites.find(sprite.get());
    if (it != sprites.end()) return it->second.second;
    GLuint t;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Sprites store rows bottom to top, as GL wants them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sprite->width, sprite->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, sprite->rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    sprites[sprite.get()] = {sprite, t};
    return t;
  }

  Fbo& target(const std::shared_ptr<RenderTexture>& rt) {
    auto& slot = targets[rt.get()];
    Fbo& f = slot.second;
    if (f.fbo && slot.first.lock() == rt && f.width == rt->width && f.height == rt->height) return f;
    if (f.fbo) {
      glDeleteFramebuffers(1, &f.fbo);
      glDeleteTextures(1, &f.color);
      glDeleteRenderbuffers(1, &f.depth);
    }
    slot.first = rt;
    f.width = rt->width;
    f.height = rt->height;
    glGenFramebuffers(1, &f.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glGenTextures(1, &f.color);
    glBindTexture(GL_TEXTURE_2D, f.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, f.width, f.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, f.color, 0);
    glGenRenderbuffers(1, &f.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, f.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, rt->depthBits > 0 ? GL_DEPTH24_STENCIL8 : GL_STENCIL_INDEX8, f.width, f.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, rt->depthBits > 0 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_STENCIL_ATTACHMENT,
                              GL_RENDERBUFFER, f.depth);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return f;
  }
};

GlRenderer::GlRenderer(Engine& engine, const std::string& fontFile) : impl_(std::make_unique<Impl>()), engine_(engine) {
  Impl& m = *impl_;
  m.meshProgram = program(kMeshVertex, kMeshFragment);
  m.lineProgram = program(kLineVertex, kLineFragment);
  m.uiProgram = program(kUiVertex, kUiFragment);
  glGenVertexArrays(1, &m.lineVao);
  glGenBuffers(1, &m.lineVbo);
  glBindVertexArray(m.lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.lineVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<void*>(5 * sizeof(float)));
  glGenVertexArrays(1, &m.uiVao);
  glGenBuffers(1, &m.uiVbo);
  glGenBuffers(1, &m.uiIbo);
  glBindVertexArray(m.uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.uiIbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glGenVertexArrays(1, &m.skinnedVao);
  glGenBuffers(1, &m.skinnedVbo);
  glGenBuffers(1, &m.skinnedIbo);
  glGenBuffers(1, &m.skinnedInstance);
  glBindVertexArray(m.skinnedVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.skinnedVbo);
  Impl::setVertexLayout();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.skinnedIbo);
  Impl::setInstanceLayout(m.skinnedInstance);
  glBindVertexArray(0);

  const unsigned char white[4] = {255, 255, 255, 255};
  glGenTextures(1, &m.whiteTexture);
  glBindTexture(GL_TEXTURE_2D, m.whiteTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  IMGUI_CHECKVERSION();
  m.imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  m.font = io.Fonts->AddFontFromFileTTF(fontFile.c_str(), 64.0f);
  if (!m.font) {
    Log::warning("UI font " + fontFile + " not found; using the built-in font");
    m.font = io.Fonts->AddFontDefault();
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  glGenTextures(1, &m.fontTexture);
  glBindTexture(GL_TEXTURE_2D, m.fontTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(m.fontTexture)));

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
}

GlRenderer::~GlRenderer() {
  ScreenCapture::of(engine_).setProvider(nullptr);
  ImGui::DestroyContext(impl_->imgui);
}

namespace {

struct Frame {
  std::vector<MeshRenderer*> renderers;
  std::vector<TrajectoryLine*> lines;
  std::vector<Canvas*> canvases;
  std::vector<Camera*> cameras;
};

void gather(Engine& engine, Frame& f) {
  auto visit = [&](Scene& s) {
    for (Object* root : s.rootObjects()) {
      if (!root->activeInHierarchy()) continue;
      for (auto* r : root->getComponentsInChildren<MeshRenderer>())
        if (r->enabled() && r->mesh) f.renderers.push_back(r);
      for (auto* l : root->getComponentsInChildren<TrajectoryLine>())
        if (l->enabled() && l->linePoints().size() >= 2) f.lines.push_back(l);
      for (auto* c : root->getComponentsInChildren<Canvas>())
        if (c->enabled() && !(c->object().parent() && c->object().parent()->getComponentInParent<Canvas>())) f.canvases.push_back(c);
      for (auto* c : root->getComponentsInChildren<Camera>())
        if (c->enabled()) f.cameras.push_back(c);
    }
  };
  SceneManager& sm = engine.scenes();
  for (int i = 0; i < sm.sceneCount(); ++i) visit(*sm.sceneAt(i));
  visit(sm.persistentScene());
  std::stable_sort(f.canvases.begin(), f.canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  std::stable_sort(f.cameras.begin(), f.cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
}

void matrixTo(float* out, const Mat4& m) { std::memcpy(out, &m[0][0], 16 * sizeof(float)); }

}  // namespace

// ---------------------------------------------------------------- 3D

static void drawScene(GlRenderer::Impl& m, RenderStats& stats, const Frame& frame, Camera& cam, int width, int height,
                      bool showDebug, Engine& engine) {
  const Mat4 viewProj = [&] {
    Mat4 proj = glm::perspective(glm::radians(cam.fieldOfView), static_cast<float>(width) / static_cast<float>(height),
                                 cam.nearClipPlane, cam.farClipPlane);
    return proj * cam.viewMatrix();
  }();
  const Vec3 light = glm::normalize(Vec3(0.45f, -1.0f, 0.35f));  // from the upper left, over the viewer's shoulder
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);  // the view mirrors z, so outward faces wind clockwise on screen
  glCullFace(GL_BACK);
  glUseProgram(m.meshProgram);
  glUniformMatrix4fv(glGetUniformLocation(m.meshProgram, "uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
  glUniform3fv(glGetUniformLocation(m.meshProgram, "uLightDir"), 1, &light[0]);
  glUniform1f(glGetUniformLocation(m.meshProgram, "uAmbient"), 0.4f);
  const GLint shadowLoc = glGetUniformLocation(m.meshProgram, "uShadow");
  const GLint planeLoc = glGetUniformLocation(m.meshProgram, "uPlaneY");
  const GLint useTexLoc = glGetUniformLocation(m.meshProgram, "uUseTex");
  const GLint bevelLoc = glGetUniformLocation(m.meshProgram, "uBevel");
  glUniform1i(glGetUniformLocation(m.meshProgram, "uTex"), 0);
  glUniform1f(shadowLoc, 0.0f);

  // Batch by mesh, texture and pass: one instanced draw per batch, whatever the block count.
  struct Key {
    const Mesh* mesh;
    GLuint tex;
    int pass;  // 0 ground (receives shadows), 1 opaque, 2 transparent
    bool operator<(const Key& o) const { return std::tie(pass, mesh, tex) < std::tie(o.pass, o.mesh, o.tex); }
  };
  std::map<Key, std::vector<Instance>> batches;
  std::map<const Mesh*, MeshRef> meshRefs;
  std::vector<SkinnedMeshRenderer*> skinned;
  float groundY = -1e9f;
  std::vector<std::pair<const Mesh*, Instance>> casters;
  for (MeshRenderer* r : frame.renderers) {
    if (auto* s = dynamic_cast<SkinnedMeshRenderer*>(r); s && s->blendShapeCount() > 0) {
      skinned.push_back(s);
      continue;
    }
    const Material* mat = r->sharedMaterial.get();
    Instance inst;
    matrixTo(inst.model, r->transform().localToWorld());
    const Color c = mat ? mat->color : Color{};
    inst.color[0] = c.r, inst.color[1] = c.g, inst.color[2] = c.b, inst.color[3] = c.a;
    const GLuint tex = mat && !mat->texture.empty() ? m.texture(SpriteRegistry::of(engine).find(mat->texture)) : 0;
    const int pass = r->receiveShadows ? 0 : (mat && (mat->transparent || c.a < 1.0f) ? 2 : 1);
    if (pass == 0) groundY = std::max(groundY, r->bounds().max.y);
    batches[{r->mesh.get(), tex, pass}].push_back(inst);
    meshRefs[r->mesh.get()] = r->mesh;
    if (r->castShadows && pass != 0) casters.emplace_back(r->mesh.get(), inst);
  }
  auto drawBatch = [&](const Mesh* mesh, GLuint tex, const std::vector<Instance>& list) {
    GpuMesh& g = m.gpu(meshRefs[mesh]);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.instances);
    const auto bytes = static_cast<GLsizeiptr>(list.size() * sizeof(Instance));
    if (bytes > g.instanceCapacity) {
      glBufferData(GL_ARRAY_BUFFER, bytes, list.data(), GL_STREAM_DRAW);
      g.instanceCapacity = bytes;
    } else {
      glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, list.data());
    }
    glUniform1f(useTexLoc, tex ? 1.0f : 0.0f);
    glUniform1f(bevelLoc, mesh->name == "Box" || mesh->name == "Cube" ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex ? tex : m.whiteTexture);
    glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(list.size()));
    ++stats.drawCalls;
    stats.meshInstances += static_cast<int>(list.size());
  };

  glEnable(GL_STENCIL_TEST);
  glStencilMask(0xff);
  for (const auto& [key, list] : batches) {
    if (key.pass == 2) continue;
    // The ground marks the stencil so shadows fall only on it.
    if (key.pass == 0) {
      glStencilFunc(GL_ALWAYS, 1, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    } else {
      glStencilFunc(GL_ALWAYS, 0, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    drawBatch(key.mesh, key.tex, list);
  }
  // Skinned meshes: deformed on the CPU, drawn one by one.
  glStencilFunc(GL_ALWAYS, 0, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  for (SkinnedMeshRenderer* s : skinned) {
    const auto positions = s->deformedPositions();
    const Mesh& mesh = *s->mesh;
    std::vector<float> data;
    for (size_t i = 0; i < positions.size(); ++i) {
      const Vec3 n = i < mesh.normals.size() ? mesh.normals[i] : Vec3(0, 1, 0);
      const Vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vec2(0);
      data.insert(data.end(), {positions[i].x, positions[i].y, positions[i].z, n.x, n.y, n.z, uv.x, uv.y});
    }
    glBindVertexArray(m.skinnedVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.skinnedVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.skinnedIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(unsigned)), mesh.indices.data(), GL_STREAM_DRAW);
    Instance inst;
    matrixTo(inst.model, s->transform().localToWorld());
    const Color c = s->sharedMaterial ? s->sharedMaterial->color : Color{};
    inst.color[0] = c.r, inst.color[1] = c.g, inst.color[2] = c.b, inst.color[3] = c.a;
    glBindBuffer(GL_ARRAY_BUFFER, m.skinnedInstance);
    glBufferData(GL_ARRAY_BUFFER, sizeof(Instance), &inst, GL_STREAM_DRAW);
    glUniform1f(useTexLoc, 0.0f);
    glUniform1f(bevelLoc, 0.0f);
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, nullptr, 1);
    ++stats.drawCalls;
  }

  // Shadows: flattened onto the ground along the light, darkening each ground pixel once.
  if (groundY > -1e8f && !casters.empty()) {
    std::map<const Mesh*, std::vector<Instance>> shadowBatches;
    for (auto& [mesh, inst] : casters) shadowBatches[mesh].push_back(inst);
    glUniform1f(shadowLoc, 1.0f);
    glUniform1f(planeLoc, groundY);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glStencilFunc(GL_EQUAL, 1, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    for (const auto& [mesh, list] : shadowBatches) drawBatch(mesh, 0, list);
    glUniform1f(shadowLoc, 0.0f);
    glEnable(GL_CULL_FACE);
  }
  glDisable(GL_STENCIL_TEST);

  // Transparent blocks (glass) after everything opaque.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (const auto& [key, list] : batches)
    if (key.pass == 2) drawBatch(key.mesh, key.tex, list);

  // Trajectory ribbons, facing the camera.
  glDisable(GL_CULL_FACE);
  glUseProgram(m.lineProgram);
  glUniformMatrix4fv(glGetUniformLocation(m.lineProgram, "uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
  glUniform1i(glGetUniformLocation(m.lineProgram, "uTex"), 0);
  const Vec3 eye = cam.transform().position();
  for (TrajectoryLine* line : frame.lines) {
    const auto& pts = line->linePoints();
    std::vector<float> v;
    float travelled = 0.0f;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Vec3 tangent = glm::normalize(pts[std::min(i + 1, pts.size() - 1)] - pts[i > 0 ? i - 1 : 0]);
      Vec3 side = glm::cross(tangent, glm::normalize(eye - pts[i]));
      side = glm::length(side) > 1e-5f ? glm::normalize(side) * (line->lineWidth * 0.5f) : Vec3(0);
      if (i > 0) travelled += glm::length(pts[i] - pts[i - 1]);
      const float t = static_cast<float>(i) / static_cast<float>(pts.size() - 1);
      const Color c{lerpUnclamped(line->startColor.r, line->endColor.r, t), lerpUnclamped(line->startColor.g, line->endColor.g, t),
                    lerpUnclamped(line->startColor.b, line->endColor.b, t), lerpUnclamped(line->startColor.a, line->endColor.a, t)};
      const float u = travelled * line->textureTilingMultiplier / std::max(line->lineWidth, 1e-3f);
      for (int s = 0; s < 2; ++s) {
        const Vec3 p = pts[i] + (s ? side : -side);
        v.insert(v.end(), {p.x, p.y, p.z, u, static_cast<float>(s), c.r, c.g, c.b, c.a});
      }
    }
    const SpriteRef sprite = line->lineTexture.empty() ? nullptr : SpriteRegistry::of(engine).find(line->lineTexture);
    glUniform1f(glGetUniformLocation(m.lineProgram, "uUseTex"), sprite ? 1.0f : 0.0f);
    glBindTexture(GL_TEXTURE_2D, sprite ? m.texture(sprite) : m.whiteTexture);
    glBindVertexArray(m.lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.lineVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(v.size() / 9));
    ++stats.drawCalls;
  }

  if (showDebug) {
    glDisable(GL_DEPTH_TEST);
    glUniform1f(glGetUniformLocation(m.lineProgram, "uUseTex"), 0.0f);
    glBindTexture(GL_TEXTURE_2D, m.whiteTexture);
    glBindVertexArray(m.lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.lineVbo);
    for (const auto& s : DebugDraw::of(engine).spheres()) {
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
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_LINE_STRIP, 0, 33);
        ++stats.drawCalls;
      }
    }
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

// ---------------------------------------------------------------- UI

namespace {

struct UiPainter {
  GlRenderer::Impl& m;
  Engine& engine;
  float height;
  ImDrawList* list;

  ImVec2 at(Vec2 p) const { return ImVec2(p.x, height - p.y); }

  void node(Object& o, float scale) {
    if (!o.activeInHierarchy()) return;
    const RectTransform* rect = o.getComponent<RectTransform>();
    bool clipped = false;
    if (rect) {
      const auto c = rect->worldCorners();
      for (const auto& comp : o.components()) {
        if (!comp->enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(comp.get())) image(*img, c);
        if (auto* text = dynamic_cast<Text*>(comp.get())) label(*text, c, scale);
      }
      if (Mask* mask = o.getComponent<Mask>(); mask && mask->enabled() && typeid(*mask) == typeid(Mask)) {
        Vec2 lo = glm::min(glm::min(c[0], c[1]), glm::min(c[2], c[3]));
        Vec2 hi = glm::max(glm::max(c[0], c[1]), glm::max(c[2], c[3]));
        list->PushClipRect(ImVec2(lo.x, height - hi.y), ImVec2(hi.x, height - lo.y), true);
        clipped = true;
      }
    }
    for (int i = 0; i < o.childCount(); ++i) node(*o.child(i), scale);
    if (clipped) list->PopClipRect();
  }

  void image(Image& img, const std::array<Vec2, 4>& c) {
    const float alpha = img.effectiveAlpha() / std::max(img.color.a, 1e-6f);
    if (img.effectiveAlpha() <= 0.0f) return;
    float fill = img.type == ImageType::Filled ? std::clamp(img.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0.0f) return;
    // Corners: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; the fill runs from the left.
    const Vec2 br = c[0] + (c[3] - c[0]) * fill, tr = c[1] + (c[2] - c[1]) * fill;
    GLuint tex = m.whiteTexture;
    if (img.renderTexture) tex = m.target(img.renderTexture).color;
    else if (img.sprite) tex = m.texture(img.sprite);
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex));
    // Textures are stored bottom row first: v = 0 at the bottom.
    list->AddImageQuad(id, at(c[1]), at(tr), at(br), at(c[0]), ImVec2(0, 1), ImVec2(fill, 1), ImVec2(fill, 0), ImVec2(0, 0),
                       imColor(img.color, alpha));
  }

  void label(Text& t, const std::array<Vec2, 4>& c, float scale) {
    if (t.text.empty() || t.effectiveAlpha() <= 0.0f) return;
    const float alpha = t.effectiveAlpha() / std::max(t.color.a, 1e-6f);
    const Vec2 lo = glm::min(c[0], c[2]), hi = glm::max(c[0], c[2]);
    const float size = t.fontSize * scale;
    const ImVec2 extent = m.font->CalcTextSizeA(size, 1e9f, 0.0f, t.text.c_str());
    const int a = static_cast<int>(t.alignment);
    const int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    const float x = col == 0 ? lo.x : col == 1 ? (lo.x + hi.x - extent.x) / 2 : hi.x - extent.x;
    const float topFromBottom = row == 0 ? hi.y : row == 1 ? (lo.y + hi.y + extent.y) / 2 : lo.y + extent.y;
    const ImVec2 pos(x, height - topFromBottom);
    if (t.outline) {
      const float o = std::max(1.0f, size * 0.06f);
      const ImU32 dark = imColor(Color{0.1f, 0.1f, 0.18f, t.color.a * 0.85f}, alpha);
      for (const ImVec2 d : {ImVec2(-o, 0), ImVec2(o, 0), ImVec2(0, -o), ImVec2(0, o), ImVec2(o * 0.7f, o * 0.7f)})
        list->AddText(m.font, size, ImVec2(pos.x + d.x, pos.y + d.y), dark, t.text.c_str());
    }
    list->AddText(m.font, size, pos, imColor(t.color, alpha), t.text.c_str());
  }
};

void drawImGui(GlRenderer::Impl& m, RenderStats& stats, int width, int height) {
  ImDrawData* data = ImGui::GetDrawData();
  if (!data) return;
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  glUseProgram(m.uiProgram);
  const float L = 0, R = static_cast<float>(width), T = 0, B = static_cast<float>(height);
  const float proj[16] = {2 / (R - L), 0, 0, 0, 0, 2 / (T - B), 0, 0, 0, 0, -1, 0, (R + L) / (L - R), (T + B) / (B - T), 0, 1};
  glUniformMatrix4fv(glGetUniformLocation(m.uiProgram, "uProj"), 1, GL_FALSE, proj);
  glUniform1i(glGetUniformLocation(m.uiProgram, "uTex"), 0);
  glBindVertexArray(m.uiVao);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* cmd = data->CmdLists[n];
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cmd->VtxBuffer.Size) * sizeof(ImDrawVert), cmd->VtxBuffer.Data, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(cmd->IdxBuffer.Size) * sizeof(ImDrawIdx), cmd->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& c : cmd->CmdBuffer) {
      if (c.UserCallback) continue;
      glScissor(static_cast<GLint>(c.ClipRect.x), static_cast<GLint>(static_cast<float>(height) - c.ClipRect.w),
                static_cast<GLsizei>(c.ClipRect.z - c.ClipRect.x), static_cast<GLsizei>(c.ClipRect.w - c.ClipRect.y));
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(c.GetTexID())));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.ElemCount), sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<intptr_t>(c.IdxOffset * sizeof(ImDrawIdx))));
      ++stats.drawCalls;
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void uiPass(GlRenderer::Impl& m, RenderStats& stats, Engine& engine, const std::vector<Canvas*>& canvases, bool behind,
            int width, int height) {
  ImGui::SetCurrentContext(m.imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  UiPainter painter{m, engine, static_cast<float>(height), ImGui::GetBackgroundDrawList()};
  for (Canvas* c : canvases)
    if ((c->sortingOrder < 0) == behind) painter.node(c->object(), c->scaleFactor());
  ImGui::Render();
  drawImGui(m, stats, width, height);
}

}  // namespace

Pixels GlRenderer::renderLarge(int width, int height) {
  // The whole frame again, at the larger size: the UI scales with the screen it is told about.
  Input& input = engine_.input();
  const Vec2 saved = input.screenSize();
  input.setScreenSize({static_cast<float>(width), static_cast<float>(height)});
  auto rt = std::make_shared<RenderTexture>();
  rt->width = width;
  rt->height = height;
  Fbo& f = impl_->target(rt);
  drawTo_ = f.fbo;
  render(width, height);
  drawTo_ = 0;
  Pixels p = readScreen(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &f.fbo);
  glDeleteTextures(1, &f.color);
  glDeleteRenderbuffers(1, &f.depth);
  impl_->targets.erase(rt.get());
  input.setScreenSize(saved);
  return p;
}

void GlRenderer::render(int width, int height) {
  stats_ = {};
  Frame frame;
  gather(engine_, frame);
  Impl& m = *impl_;
  // Cameras drawing into images first.
  for (Camera* cam : frame.cameras) {
    if (!cam->targetTexture) continue;
    Fbo& f = m.target(cam->targetTexture);
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glViewport(0, 0, f.width, f.height);
    glClearColor(cam->backgroundColor.r, cam->backgroundColor.g, cam->backgroundColor.b, cam->backgroundColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    drawScene(m, stats_, frame, *cam, f.width, f.height, false, engine_);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, drawTo_);
  glViewport(0, 0, width, height);
  Camera* main = Camera::main(engine_);
  const Color bg = main ? main->backgroundColor : Color{0.1f, 0.1f, 0.12f, 1.0f};
  glClearColor(bg.r, bg.g, bg.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  uiPass(m, stats_, engine_, frame.canvases, true, width, height);
  if (main) drawScene(m, stats_, frame, *main, width, height, debugOverlay, engine_);
  uiPass(m, stats_, engine_, frame.canvases, false, width, height);
}

namespace {
/// The bound framebuffer's pixels, rows top to bottom (GL's run bottom to top).
Pixels readRows(int width, int height) {
  Pixels p;
  p.width = width;
  p.height = height;
  std::vector<unsigned char> raw(static_cast<size_t>(width * height * 4));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  p.rgba.resize(raw.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(&p.rgba[static_cast<size_t>(y * width * 4)], &raw[static_cast<size_t>((height - 1 - y) * width * 4)],
                static_cast<size_t>(width * 4));
  return p;
}
}  // namespace

Pixels GlRenderer::readScreen(int width, int height) const {
  Pixels p = readRows(width, height);
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;  // the screen is opaque
  return p;
}

Pixels GlRenderer::renderCamera(Camera& camera, int width, int height, bool transparent) {
  auto rt = std::make_shared<RenderTexture>();
  rt->width = width;
  rt->height = height;
  rt->depthBits = 32;
  Fbo& f = impl_->target(rt);
  Frame frame;
  gather(engine_, frame);
  glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
  glViewport(0, 0, width, height);
  const Color bg = camera.backgroundColor;
  glClearColor(bg.r, bg.g, bg.b, transparent ? 0.0f : 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  auto saved = camera.targetTexture;
  camera.targetTexture = rt;
  drawScene(*impl_, stats_, frame, camera, width, height, false, engine_);
  camera.targetTexture = saved;
  Pixels p = readRows(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &f.fbo);
  glDeleteTextures(1, &f.color);
  glDeleteRenderbuffers(1, &f.depth);
  impl_->targets.erase(rt.get());
  return p;
}

}  // namespace eng
