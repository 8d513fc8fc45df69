// Meshes and materials. Primitive meshes match the common engine's
// primitives: a unit cube, a sphere of diameter 1, a cylinder and a capsule
// of height 2 and diameter 1, and a 10 x 10 plane facing up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {

struct Bounds {
  Vec3 min{0.0f};
  Vec3 max{0.0f};
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 size() const { return max - min; }
};

struct BlendShape {
  std::string name;
  std::vector<Vec3> deltaPositions;  ///< one per vertex, at full weight (100)
};

struct Mesh {
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<unsigned> indices;  ///< triangles, counter-clockwise seen from outside
  std::vector<BlendShape> blendShapes;
  Bounds bounds;  ///< local bounds of the positions
  void recalculateBounds();
};
using MeshRef = std::shared_ptr<const Mesh>;

enum class PrimitiveType { Cube, Sphere, Cylinder, Capsule, Plane };

/// The shared primitive mesh of a type.
MeshRef primitiveMesh(PrimitiveType type);
/// A box mesh of `size`, centred on the origin (shared per size).
MeshRef boxMesh(const Vec3& size);

struct Material {
  std::string name;
  Color color;
  std::string texture;  ///< a sprite name, empty for none
  bool transparent = false;
  /// Box faces darken towards their edges, so blocks read as rounded toys.
  bool bevel = false;
};
using MaterialRef = std::shared_ptr<Material>;

/// World bounds of local bounds under a transform matrix.
Bounds transformBounds(const Bounds& local, const Mat4& toWorld);

}  // namespace eng
