/*
 * Turns grid coordinates into block centres and fills a scene with blocks at those centres,
 * returning them in creation order as plain pointers to objects the engine created.
 */
#include "tests/support/brick_tower.h"

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"

namespace testbeds {

// Columns are 1 unit apart whatever the block size: with sideX = 3, x runs -1, 0, 1, so 0.98-wide
// blocks leave gaps of 0.02. Level 0 of 0.5-high blocks is centred at y = 0.25.
eng::Vec3 BrickTower::position(int x, int y, int z) const {
  return {static_cast<float>(x) - 0.5f * static_cast<float>(sideX - 1),
          blockSize.y * (0.5f + static_cast<float>(y)),
          static_cast<float>(z) - 0.5f * static_cast<float>(sideZ - 1)};
}

std::vector<eng::Object*> buildBrickTower(eng::Engine& engine, const BrickTower& tower,
                                          eng::Object* root, eng::MaterialRef material,
                                          int blocks) {
  std::vector<eng::Object*> out;
  const int wanted = blocks < 0 ? tower.count() : blocks;
  const eng::MeshRef mesh = material ? eng::boxMesh(tower.blockSize) : nullptr;
  for (int y = 0; y < tower.levels; ++y)
    for (int x = 0; x < tower.sideX; ++x)
      for (int z = 0; z < tower.sideZ; ++z) {
        // Checked before creating, so a request for 0 blocks adds none.
        if (static_cast<int>(out.size()) >= wanted) return out;
        eng::Object* b = engine.createObject("Cube", root);
        b->transform().setPosition(tower.position(x, y, z));
        if (material) {
          auto* r = b->addComponent<eng::MeshRenderer>();
          r->mesh = mesh;
          r->sharedMaterial = material;
        }
        b->addComponent<eng::BoxCollider>()->size = tower.blockSize;
        b->addComponent<eng::Rigidbody>();
        out.push_back(b);
      }
  return out;
}

}  // namespace testbeds
