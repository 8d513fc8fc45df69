// Shader sources of the renderer, and compiling and linking them. One body
// serves desktop GL 3.3 core and GLSL ES 3.0; only the version line differs.
#include <string>

#include "engine/core/log.h"
#include "engine/render/gl/gl_internal.h"

namespace eng::gl {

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
uniform float uPlaneY;
uniform float uAmbient;
out float vLight;
out vec4 vColor;
out vec2 vUV;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 w = model * vec4(aPos, 1.0);
#ifdef SHADOW
  w.xyz -= uLightDir * ((w.y - uPlaneY) / uLightDir.y);
  w.y = uPlaneY + 0.003;
#endif
  // The light is worked out at the corners: faces are flat, so a face's
  // pixels take the same light with no normal to interpolate and normalise.
  float d = max(dot(normalize(mat3(model) * aNormal), -uLightDir), 0.0);
  vLight = uAmbient + (1.0 - uAmbient) * d;
  vColor = aColor;
  vUV = aUV;
  gl_Position = uViewProj * w;
}
)";

// One program per kind of surface (see MeshVariant): software rasterisers
// run both sides of a branch, so a texture read or a bevel that a surface
// does not have would still be paid for at every pixel.
const char* kMeshFragment = R"(
in float vLight;
in vec4 vColor;
in vec2 vUV;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
#ifdef SHADOW
  fragColor = vec4(0.0, 0.0, 0.05, 0.28);
#else
  vec4 c = vColor;
#ifdef TEXTURED
  c *= texture(uTex, vUV);
#endif
#ifdef BEVEL
  // Box faces darken towards their edges: blocks read as rounded toys, one from the next.
  float e = min(min(vUV.x, 1.0 - vUV.x), min(vUV.y, 1.0 - vUV.y));
  c.rgb *= mix(0.72, 1.0, smoothstep(0.0, 0.12, e));
#endif
  fragColor = vec4(c.rgb * vLight, c.a);
#endif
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

// Plain colour (quads of the white texture): no texture to read.
const char* kUiSolidFragment = R"(
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Outlined text in one pass, from each glyph's quad grown by the outline: the
// rim is the glyph's coverage spread by the outline's width (at least a
// pixel) in five directions, and the letter lies over it.
const char* kUiOutlineFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform vec2 uOutlineUV;  // the outline at the atlas's size, in uv
out vec4 fragColor;
void main() {
  float c = texture(uTex, vUV).a;
  vec2 r = max(fwidth(vUV), uOutlineUV);
  float rim = max(max(texture(uTex, vUV + vec2(r.x, 0.0)).a, texture(uTex, vUV - vec2(r.x, 0.0)).a),
                  max(texture(uTex, vUV + vec2(0.0, r.y)).a, texture(uTex, vUV - vec2(0.0, r.y)).a));
  rim = max(rim, texture(uTex, vUV + r * 0.7).a);
  float alpha = max(c, rim * 0.85);
  vec3 ink = vec3(0.1, 0.1, 0.18);
  fragColor = vec4(mix(ink, vColor.rgb, alpha > 0.0 ? c / alpha : 0.0), alpha * vColor.a);
}
)";

#if defined(__EMSCRIPTEN__)
constexpr const char* kVersion = "#version 300 es\nprecision highp float;\n";
#else
constexpr const char* kVersion = "#version 330 core\nprecision mediump float;\n";
#endif

GLuint compile(const std::string& program, GLenum type, const char* body,
               const std::string& defines) {
  const std::string src = std::string(kVersion) + defines + body;
  const char* p = src.c_str();
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::error("shader program \"" + program + "\": the " +
               (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
               " shader does not compile: " + log);
  }
  return s;
}

}  // namespace

Program makeProgram(const std::string& name, const char* vertex, const char* fragment,
                    const std::string& defines) {
  Program p;
  p.name = name;
  p.vertex = vertex;
  p.fragment = fragment;
  p.defines = defines;
  return p;
}

void Program::make() const {
  tried = true;
  id_ = glCreateProgram();
  const GLuint v = compile(name, GL_VERTEX_SHADER, vertex, defines),
               f = compile(name, GL_FRAGMENT_SHADER, fragment, defines);
  glAttachShader(id_, v);
  glAttachShader(id_, f);
  glLinkProgram(id_);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(id_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(id_, sizeof log, nullptr, log);
    Log::error("shader program \"" + name + "\" does not link: " + log);
    glDeleteProgram(id_);
    id_ = 0;
  }
}

const char* meshVertexShader() {
  return kMeshVertex;
}
const char* meshFragmentShader() {
  return kMeshFragment;
}
const char* lineVertexShader() {
  return kLineVertex;
}
const char* lineFragmentShader() {
  return kLineFragment;
}
const char* uiVertexShader() {
  return kUiVertex;
}
const char* uiFragmentShader() {
  return kUiFragment;
}

const char* uiOutlineFragmentShader() {
  return kUiOutlineFragment;
}

const char* uiSolidFragmentShader() {
  return kUiSolidFragment;
}

}  // namespace eng::gl
