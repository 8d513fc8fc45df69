// Renderers: a mesh with a material on an object, and a deformable mesh
// whose blend shapes move its vertices by weight (0..100 each).
#pragma once

#include <vector>

#include "engine/core/not_copied.h"
#include "engine/render/mesh.h"
#include "engine/scene/component.h"

namespace eng {

/// A copy shares the material until its own material() call.
class MeshRenderer : public Behaviour<MeshRenderer> {
 public:
  MeshRenderer() { keepListedIn(kListedRenderers); }
  MeshRef mesh;
  /// The material, possibly shared with other renderers.
  MaterialRef sharedMaterial;
  bool castShadows = true;
  /// Shadows of other renderers fall on this one (the ground).
  bool receiveShadows = false;

  /// This renderer's own material: the first call copies the shared one, so
  /// changes reach no other renderer.
  Material& material();
  /// World-space bounds of the mesh.
  Bounds bounds() const;

 private:
  NotCopied<bool> ownsMaterial_;
};

class SkinnedMeshRenderer : public Behaviour<SkinnedMeshRenderer, MeshRenderer> {
 public:
  float getBlendShapeWeight(int index) const;
  void setBlendShapeWeight(int index, float weight);
  int blendShapeCount() const { return mesh ? static_cast<int>(mesh->blendShapes.size()) : 0; }
  /// The vertex positions with the weights applied (local space).
  std::vector<Vec3> deformedPositions() const;

 private:
  std::vector<float> weights_;
};

/// A mesh renderer of a primitive with a new material of `color` (cubes bevelled).
MeshRenderer* addPrimitiveRenderer(Object& object, PrimitiveType type, const Color& color);

}  // namespace eng
