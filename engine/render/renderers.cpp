/*
 * Gives a renderer its own material on first access, its world bounds, and vertex positions
 * blended from the mesh's shapes. Meshes are shared and const, so the weights live in the renderer
 * and deformation works on a copy of the positions.
 */
#include "engine/render/renderers.h"

#include "engine/scene/object.h"

namespace eng {

Material& MeshRenderer::material() {
  // The flag does not travel with a copy, so a cloned renderer makes its own material on its first
  // call.
  if (!ownsMaterial_ || !sharedMaterial) {
    sharedMaterial = std::make_shared<Material>(sharedMaterial ? *sharedMaterial : Material{});
    ownsMaterial_ = true;
  }
  return *sharedMaterial;
}

Bounds MeshRenderer::bounds() const {
  if (!mesh) return {transform().position(), transform().position()};
  return transformBounds(mesh->bounds, transform().localToWorld());
}

float SkinnedMeshRenderer::getBlendShapeWeight(int index) const {
  return index >= 0 && index < static_cast<int>(weights_.size())
             ? weights_[static_cast<size_t>(index)]
             : 0.0f;
}

void SkinnedMeshRenderer::setBlendShapeWeight(int index, float weight) {
  if (index < 0 || index >= blendShapeCount()) return;
  // Weights stay empty until the first valid set; until then they read as 0.
  if (weights_.size() < static_cast<size_t>(blendShapeCount()))
    weights_.resize(static_cast<size_t>(blendShapeCount()), 0.0f);
  weights_[static_cast<size_t>(index)] = weight;
}

std::vector<Vec3> SkinnedMeshRenderer::deformedPositions() const {
  if (!mesh) return {};
  std::vector<Vec3> out = mesh->positions;
  for (size_t s = 0; s < mesh->blendShapes.size() && s < weights_.size(); ++s) {
    // A weight of 50 adds half of each delta, and the shapes add up.
    const float w = weights_[s] / 100.0f;
    if (w == 0.0f) continue;
    const auto& d = mesh->blendShapes[s].deltaPositions;
    for (size_t i = 0; i < out.size() && i < d.size(); ++i) out[i] += d[i] * w;
  }
  return out;
}

MeshRenderer* addPrimitiveRenderer(Object& object, PrimitiveType type, const Color& color) {
  auto* r = object.addComponent<MeshRenderer>();
  r->mesh = primitiveMesh(type);
  r->material().color = color;
  r->material().bevel = type == PrimitiveType::Cube;
  return r;
}

}  // namespace eng
