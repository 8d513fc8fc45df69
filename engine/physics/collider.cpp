/*
 * Passes enabling, disabling and size changes on to the physics world of the collider's engine,
 * which keeps the Bullet side. The geometry queries do not ask Bullet: they work from the
 * collider's own fields and its transform, so they also answer for a collider that has no record.
 */
#include "engine/physics/collider.h"

#include <algorithm>

#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/engine.h"

namespace eng {

void Collider::onEnable() {
  PhysicsWorld::of(engine()).onColliderEnabled(*this);
}

void Collider::onDisable() {
  PhysicsWorld::of(engine()).onColliderDisabled(*this);
}

void Collider::refreshShape() {
  if (record_) PhysicsWorld::of(engine()).onColliderShapeChanged(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  // The world sets owner_ when it places a collider on a body. A trigger is placed without an
  // owner, so its body is found by the walk up the parents.
  if (owner_) return owner_;
  for (const Object* o = &object(); o; o = o->parent())
    if (Rigidbody* rb = o->getComponent<Rigidbody>(); rb && rb->isActiveAndEnabled()) return rb;
  return nullptr;
}

namespace {
/// Local half extents of the shape around its centre (capsules and cylinders as their boxes).
Vec3 halfExtents(const Collider& c) {
  switch (c.shape()) {
    case ColliderShape::Box:
      return static_cast<const BoxCollider&>(c).size * 0.5f;
    case ColliderShape::Sphere:
      return Vec3(static_cast<const SphereCollider&>(c).radius);
    case ColliderShape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      // The caps alone reach one radius from the centre: radius 0.5 with height 0.6 gives 0.5, not
      // 0.3.
      return {cap.radius, std::max(cap.height * 0.5f, cap.radius), cap.radius};
    }
    case ColliderShape::Cylinder: {
      const auto& cyl = static_cast<const CylinderCollider&>(c);
      return {cyl.radius, cyl.height * 0.5f, cyl.radius};
    }
  }
  return Vec3(0.5f);
}
}  // namespace

std::pair<Vec3, Vec3> Collider::bounds() const {
  const Vec3 h = halfExtents(*this);
  Vec3 lo(1e30f), hi(-1e30f);
  for (int i = 0; i < 8; ++i) {
    // The low three bits of i pick the signs, so i = 5 is (+x, -y, +z). Under rotation any corner
    // can be the extreme one, hence all eight.
    const Vec3 corner = center + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    const Vec3 w = transform().transformPoint(corner);
    lo = glm::min(lo, w);
    hi = glm::max(hi, w);
  }
  return {lo, hi};
}

Vec3 Collider::closestPoint(const Vec3& worldPoint) const {
  if (shape() == ColliderShape::Sphere) {
    const Vec3 s = glm::abs(transform().lossyScale());
    const float r = static_cast<const SphereCollider&>(*this).radius * std::max({s.x, s.y, s.z});
    const Vec3 c = transform().transformPoint(center);
    const Vec3 d = worldPoint - c;
    const float len = glm::length(d);
    // With a radius of zero or more, a point at the centre takes the first branch, which keeps len
    // = 0 out of the division.
    return len <= r ? worldPoint : c + d / len * r;
  }
  const Vec3 local = transform().inverseTransformPoint(worldPoint) - center;
  const Vec3 h = halfExtents(*this);
  return transform().transformPoint(glm::clamp(local, -h, h) + center);
}

}  // namespace eng
