// Collider shapes for Bullet, scaled by the object's world scale.
#include <algorithm>

#include "engine/physics/physics_impl.h"
#include "engine/scene/object.h"

namespace eng::physics_detail {

// Builds the Bullet shape for a collider and turns an object's layer into the one-bit group its
// body carries in the world. Sizes are multiplied by the absolute scale, so mirrored objects keep
// positive extents.
int layerBit(const Object& o) {
  return static_cast<int>(1u << static_cast<unsigned>(o.layer()));
}

std::unique_ptr<btCollisionShape> makeShape(const Collider& c, const Vec3& worldScale) {
  const Vec3 s = glm::abs(worldScale);
  switch (c.shape()) {
    case ColliderShape::Box: {
      const Vec3 half = static_cast<const BoxCollider&>(c).size * 0.5f * s;
      auto box = std::make_unique<btBoxShape>(toBt(glm::max(half, Vec3(1e-3f))));
      // Bullet keeps the margin inside the box; thin boxes get a thinner one.
      const float smallest = std::min({half.x, half.y, half.z});
      // A smallest half extent of 0.1 gives a margin of 0.02; from 0.2 upwards the cap of 0.04
      // holds.
      box->setMargin(std::clamp(smallest * 0.2f, 0.001f, 0.04f));
      return box;
    }
    case ColliderShape::Sphere: {
      const float r = static_cast<const SphereCollider&>(c).radius * std::max({s.x, s.y, s.z});
      return std::make_unique<btSphereShape>(std::max(r, 1e-3f));
    }
    case ColliderShape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      const float r = cap.radius * std::max(s.x, s.z);
      // Bullet wants the length between the cap centres: height 2 and radius 0.5 leave 1. A
      // capsule no taller than its diameter gets 0, which is a sphere.
      const float h = std::max(0.0f, cap.height * s.y - 2.0f * r);
      return std::make_unique<btCapsuleShape>(std::max(r, 1e-3f), h);
    }
    case ColliderShape::Cylinder: {
      const auto& cyl = static_cast<const CylinderCollider&>(c);
      return std::make_unique<btCylinderShape>(
          btVector3(cyl.radius * s.x, cyl.height * 0.5f * s.y, cyl.radius * s.z));
    }
  }
  return nullptr;
}

}  // namespace eng::physics_detail
