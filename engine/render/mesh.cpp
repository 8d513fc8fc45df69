/*
 * Builds triangle meshes in code and computes their bounds. Flat-faced shapes are put together
 * from quads, round ones by spinning a profile around the y axis. The first request for a shape
 * builds it, computes its bounds and caches it; later requests return the same const mesh. Boxes
 * start from a copy of the cached cube.
 */
#include "engine/render/mesh.h"

#include <cmath>
#include <map>
#include <tuple>

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979f;

// Corners go counter-clockwise as seen from the side `n` points to. Each quad has four vertices of
// its own, so adjoining faces keep separate normals along a shared edge. A second quad adds the
// indices 4, 5, 6 and 4, 6, 7.
void addQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  const auto base = static_cast<unsigned>(m.positions.size());
  for (const Vec3& p : {a, b, c, d}) {
    m.positions.push_back(p);
    m.normals.push_back(n);
  }
  m.uvs.insert(m.uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

Mesh makeCube() {
  Mesh m;
  m.name = "Cube";
  const float h = 0.5f;
  addQuad(m, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
  addQuad(m, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {0, 0, -1});
  addQuad(m, {h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}, {1, 0, 0});
  addQuad(m, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0});
  addQuad(m, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}, {0, 1, 0});
  addQuad(m, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
  return m;
}

// A surface of revolution around y: `profile` gives (radius, y) from bottom to top.
Mesh makeRevolved(const std::string& name, const std::vector<Vec2>& profile, int slices) {
  Mesh m;
  m.name = name;
  const int rings = static_cast<int>(profile.size());
  for (int r = 0; r < rings; ++r) {
    // The last column repeats the first one's position so that u can end at 1 instead of running
    // back to 0.
    for (int s = 0; s <= slices; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(slices);
      const Vec2 p = profile[static_cast<size_t>(r)];
      m.positions.emplace_back(p.x * std::cos(a), p.y, p.x * std::sin(a));
      // Normal from the profile's slope.
      const Vec2 prev = profile[static_cast<size_t>(std::max(0, r - 1))];
      const Vec2 next = profile[static_cast<size_t>(std::min(rings - 1, r + 1))];
      const Vec2 t = next - prev;
      // The tangent turned a quarter clockwise points outwards because the profile runs bottom to
      // top: (0, 2) gives (2, 0).
      Vec2 n2(t.y, -t.x);
      // When the neighbouring points coincide there is no slope to normalize, so the normal goes
      // straight up or down.
      if (glm::length(n2) < 1e-6f) n2 = Vec2(0, p.y > 0 ? 1.0f : -1.0f);
      n2 = glm::normalize(n2);
      m.normals.push_back(glm::normalize(Vec3(n2.x * std::cos(a), n2.y, n2.x * std::sin(a))));
      m.uvs.emplace_back(static_cast<float>(s) / static_cast<float>(slices),
                         static_cast<float>(r) / static_cast<float>(rings - 1));
    }
  }
  const auto row = static_cast<unsigned>(slices + 1);
  for (int r = 0; r + 1 < rings; ++r)
    for (int s = 0; s < slices; ++s) {
      // With 20 slices a row holds 21 vertices, so r = 1, s = 2 gives a = 23 and, one ring up, b =
      // 44.
      const unsigned a = static_cast<unsigned>(r) * row + static_cast<unsigned>(s);
      const unsigned b = a + row;
      m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  return m;
}

Mesh makeSphere() {
  std::vector<Vec2> profile;
  const int stacks = 12;
  for (int i = 0; i <= stacks; ++i) {
    const float t = -kPi / 2 + kPi * static_cast<float>(i) / stacks;
    profile.emplace_back(0.5f * std::cos(t), 0.5f * std::sin(t));
  }
  return makeRevolved("Sphere", profile, 20);
}

Mesh makeCylinder() {
  // The doubled rim points give each edge two rings: one takes the cap's vertical normal, the
  // other the wall's horizontal one.
  return makeRevolved(
      "Cylinder",
      {{0.0f, -1.0f}, {0.5f, -1.0f}, {0.5f, -1.0f}, {0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, 1.0f}}, 20);
}

Mesh makeCapsule() {
  std::vector<Vec2> profile;
  const int cap = 6;
  for (int i = 0; i <= cap; ++i) {
    const float t = -kPi / 2 + (kPi / 2) * static_cast<float>(i) / cap;
    profile.emplace_back(0.5f * std::cos(t), -0.5f + 0.5f * std::sin(t));
  }
  // The wall needs no points of its own: it is the strip between the last ring at y = -0.5 and the
  // first one here at y = 0.5.
  for (int i = 0; i <= cap; ++i) {
    const float t = (kPi / 2) * static_cast<float>(i) / cap;
    profile.emplace_back(0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t));
  }
  return makeRevolved("Capsule", profile, 20);
}

Mesh makePlane() {
  Mesh m;
  m.name = "Plane";
  addQuad(m, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {-5, 0, -5}, {0, 1, 0});
  return m;
}
}  // namespace

void Mesh::recalculateBounds() {
  if (positions.empty()) {
    bounds = {};
    return;
  }
  // Starting from a real vertex keeps the origin out of the box when the mesh lies away from it.
  bounds.min = bounds.max = positions.front();
  for (const Vec3& p : positions) {
    bounds.min = glm::min(bounds.min, p);
    bounds.max = glm::max(bounds.max, p);
  }
}

MeshRef primitiveMesh(PrimitiveType type) {
  static std::map<PrimitiveType, MeshRef> cache;
  auto it = cache.find(type);
  if (it != cache.end()) return it->second;
  Mesh m;
  switch (type) {
    case PrimitiveType::Cube:
      m = makeCube();
      break;
    case PrimitiveType::Sphere:
      m = makeSphere();
      break;
    case PrimitiveType::Cylinder:
      m = makeCylinder();
      break;
    case PrimitiveType::Capsule:
      m = makeCapsule();
      break;
    case PrimitiveType::Plane:
      m = makePlane();
      break;
  }
  m.recalculateBounds();
  auto ref = std::make_shared<const Mesh>(std::move(m));
  cache[type] = ref;
  return ref;
}

MeshRef boxMesh(const Vec3& size) {
  static std::map<std::tuple<float, float, float>, MeshRef> cache;
  const auto key = std::make_tuple(size.x, size.y, size.z);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // The cached cube is const and shared, so a copy is scaled. With positive sizes the normals
  // still hold, as the faces stay axis-aligned.
  Mesh m = *primitiveMesh(PrimitiveType::Cube);
  m.name = "Box";
  for (Vec3& p : m.positions) p *= size;
  m.recalculateBounds();
  auto ref = std::make_shared<const Mesh>(std::move(m));
  cache[key] = ref;
  return ref;
}

Bounds transformBounds(const Bounds& local, const Mat4& toWorld) {
  Bounds out;
  // The bits of i pick max or min per axis: 5 takes max x, min y, max z. All corners are needed
  // because a rotation can bring a different one to each extreme; a unit cube turned 45 degrees
  // about y becomes about 1.414 wide.
  for (int i = 0; i < 8; ++i) {
    const Vec3 c(i & 1 ? local.max.x : local.min.x, i & 2 ? local.max.y : local.min.y,
                 i & 4 ? local.max.z : local.min.z);
    const Vec3 w = Vec3(toWorld * Vec4(c, 1.0f));
    if (i == 0) out.min = out.max = w;
    out.min = glm::min(out.min, w);
    out.max = glm::max(out.max, w);
  }
  return out;
}

}  // namespace eng
