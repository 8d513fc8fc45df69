// Colliders: box, sphere, capsule and cylinder shapes with a centre offset
// in the object's local space, scaled by the object's world scale. A collider
// belongs to the nearest enabled rigid body on its object or up its parents
// (a compound body); without one it is static. A trigger collider reports
// what enters it and pushes nothing.
#pragma once

#include "engine/core/math.h"
#include "engine/core/not_copied.h"
#include "engine/scene/component.h"

namespace eng {

class PhysicsWorld;
class Rigidbody;

enum class ColliderShape { Box, Sphere, Capsule, Cylinder };

class Collider : public Component {
 public:
  Vec3 center{0.0f};  ///< local offset of the shape
  bool isTrigger = false;
  float friction = 0.6f;
  float bounciness = 0.0f;

  virtual ColliderShape shape() const = 0;
  /// The rigid body this collider moves with, or nullptr when static.
  Rigidbody* attachedRigidbody() const;
  /// World-space bounds (min, max) of the shape.
  std::pair<Vec3, Vec3> bounds() const;
  /// The point of the shape closest to `worldPoint` (the point itself when inside).
  Vec3 closestPoint(const Vec3& worldPoint) const;
  /// Tells the physics world that the shape's size changed.
  void refreshShape();

 protected:
  Collider() = default;
  void onEnable() override;
  void onDisable() override;

 private:
  friend class PhysicsWorld;
  NotCopied<void*> record_;      // the world's record of this collider
  NotCopied<Rigidbody*> owner_;  // set by the world
};

class BoxCollider : public Behaviour<BoxCollider, Collider> {
 public:
  Vec3 size{1.0f};  ///< local size
  ColliderShape shape() const override { return ColliderShape::Box; }
};

class SphereCollider : public Behaviour<SphereCollider, Collider> {
 public:
  float radius = 0.5f;  ///< local radius, scaled by the largest axis of the world scale
  ColliderShape shape() const override { return ColliderShape::Sphere; }
};

/// Capsule along the local y axis: `height` is end to end, caps included.
class CapsuleCollider : public Behaviour<CapsuleCollider, Collider> {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  ColliderShape shape() const override { return ColliderShape::Capsule; }
};

/// Cylinder along the local y axis.
class CylinderCollider : public Behaviour<CylinderCollider, Collider> {
 public:
  float radius = 0.5f;
  float height = 1.0f;
  ColliderShape shape() const override { return ColliderShape::Cylinder; }
};

}  // namespace eng
