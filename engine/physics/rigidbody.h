// Rigid bodies: simulated (or kinematic) motion of an object and its
// colliders, with mass, gravity, velocities, forces and explosion forces.
#pragma once

#include "engine/core/math.h"
#include "engine/core/not_copied.h"
#include "engine/physics/physics_types.h"
#include "engine/scene/component.h"

namespace eng {

class PhysicsWorld;

class Rigidbody : public Behaviour<Rigidbody> {
 public:
  /// kg; used when the body is not kinematic.
  float mass() const { return mass_; }
  void setMass(float kg);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool on);
  /// A kinematic body is moved only by code (its transform) and pushes others.
  bool isKinematic() const { return isKinematic_; }
  void setKinematic(bool on);
  /// Linear damping per second (0 = none).
  float drag = 0.0f;
  float angularDrag = 0.05f;

  /// World velocity in m/s.
  Vec3 velocity() const;
  void setVelocity(const Vec3& v);
  /// World angular velocity in rad/s.
  Vec3 angularVelocity() const;
  void setAngularVelocity(const Vec3& w);
  bool isSleeping() const;
  void wakeUp();

  /// Adds a force at the centre of mass.
  void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  /// Adds a force at a world point, which may also spin the body.
  void addForceAtPosition(const Vec3& force, const Vec3& worldPoint,
                          ForceMode mode = ForceMode::Force);
  /// An explosion: the push starts at `center` lowered by `upwardsModifier`
  /// along world up (a positive modifier lifts what it pushes) and acts at
  /// the point of the body's colliders closest to `center`, along the line
  /// from the lowered centre to that point, so an off-centre push spins the
  /// body. Its strength is `force` at the centre and falls off linearly to
  /// zero at `radius` (radius 0: no fall-off); nothing happens beyond.
  void addExplosionForce(float force, const Vec3& center, float radius,
                         float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class PhysicsWorld;
  float mass_ = 1.0f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  // Velocity set before the body reached the world is applied when it does.
  Vec3 pendingVelocity_{0.0f};
  Vec3 pendingAngular_{0.0f};
  NotCopied<void*> record_;  // the world's record of this body
};

}  // namespace eng
