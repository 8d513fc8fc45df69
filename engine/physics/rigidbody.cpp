/*
 * Passes a body's settings, velocities and forces on to its record in the physics world, which it
 * reaches through the untyped record_ pointer. While there is no record, velocities wait in the
 * pending fields, but forces and wake-ups are dropped. Mass and the kinematic flag reach an
 * existing record through onRigidbodyChanged. Gravity, velocities and forces act on the Bullet
 * body directly, which is then activated and reported with noteActivity.
 */
#include "engine/physics/rigidbody.h"

#include "engine/physics/physics_impl.h"
#include "engine/scene/object.h"

namespace eng {

using namespace physics_detail;

using Record = PhysicsWorld::Impl::BodyRecord;

namespace {
Record* recordOf(void* raw) {
  return static_cast<Record*>(raw);
}
}  // namespace

void Rigidbody::onEnable() {
  PhysicsWorld::of(engine()).onRigidbodyEnabled(*this);
}

void Rigidbody::onDisable() {
  PhysicsWorld::of(engine()).onRigidbodyDisabled(*this);
}

void Rigidbody::setMass(float kg) {
  // The floor keeps zero and negative masses out: setMass(-2) stores 0.0001.
  mass_ = std::max(kg, 1e-4f);
  if (record_) PhysicsWorld::of(engine()).onRigidbodyChanged(*this);
}

void Rigidbody::setUseGravity(bool on) {
  useGravity_ = on;
  if (Record* r = recordOf(record_); r && r->inWorld) {
    // A kinematic body gets zero gravity even with the flag on; the flag itself is stored either
    // way.
    r->body->setGravity(on && !isKinematic_ ? toBt(PhysicsWorld::of(engine()).settings().gravity)
                                            : btVector3(0, 0, 0));
    // Bullet does not move a sleeping body, so without this a resting one would hang in place
    // after gravity is switched on.
    r->body->activate(true);
    PhysicsWorld::of(engine()).noteActivity();
  }
}

void Rigidbody::setKinematic(bool on) {
  if (isKinematic_ == on) return;
  isKinematic_ = on;
  if (record_) PhysicsWorld::of(engine()).onRigidbodyChanged(*this);
}

Vec3 Rigidbody::velocity() const {
  const Record* r = recordOf(record_);
  return r ? fromBt(r->body->getLinearVelocity()) : pendingVelocity_;
}

void Rigidbody::setVelocity(const Vec3& v) {
  if (Record* r = recordOf(record_)) {
    r->body->setLinearVelocity(toBt(v));
    r->body->activate(true);
    PhysicsWorld::of(engine()).noteActivity();
  } else {
    pendingVelocity_ = v;
  }
}

Vec3 Rigidbody::angularVelocity() const {
  const Record* r = recordOf(record_);
  return r ? fromBt(r->body->getAngularVelocity()) : pendingAngular_;
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
  if (Record* r = recordOf(record_)) {
    r->body->setAngularVelocity(toBt(w));
    r->body->activate(true);
    PhysicsWorld::of(engine()).noteActivity();
  } else {
    pendingAngular_ = w;
  }
}

bool Rigidbody::isSleeping() const {
  const Record* r = recordOf(record_);
  return r && r->inWorld && !r->body->isActive();
}

void Rigidbody::wakeUp() {
  if (Record* r = recordOf(record_)) {
    r->body->activate(true);
    PhysicsWorld::of(engine()).noteActivity();
  }
}

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
  addForceAtPosition(force, transform().position(), mode);
}

void Rigidbody::addForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode) {
  Record* r = recordOf(record_);
  if (!r || isKinematic_) return;
  btRigidBody& b = *r->body;
  // Bullet wants the offset from the centre of mass, in world axes; this offset is the lever arm
  // that produces spin.
  const btVector3 rel = toBt(worldPoint) - b.getCenterOfMassPosition();
  const float mass = std::max(mass_, 1e-4f);
  switch (mode) {
    case ForceMode::Force:
      b.applyForce(toBt(force), rel);
      break;
    case ForceMode::Acceleration:
      // Multiplying by the mass cancels Bullet's division by it: an acceleration of 3 on a 2 kg
      // body is applied as a force of 6.
      b.applyForce(toBt(force * mass), rel);
      break;
    case ForceMode::Impulse:
      b.applyImpulse(toBt(force), rel);
      break;
    case ForceMode::VelocityChange:
      b.applyImpulse(toBt(force * mass), rel);
      break;
  }
  b.activate(true);
  PhysicsWorld::of(engine()).noteActivity();
}

void Rigidbody::addExplosionForce(float force, const Vec3& center, float radius,
                                  float upwardsModifier, ForceMode mode) {
  // The object's own position is the first candidate, so a body without colliders is still pushed.
  Vec3 closest = transform().position();
  float best = glm::length(closest - center);
  for (Collider* c : object().getComponentsInChildren<Collider>()) {
    // A child's collider may belong to another rigidbody further down the hierarchy; it must not
    // steer this body's push.
    if (c->attachedRigidbody() != this) continue;
    const Vec3 p = c->closestPoint(center);
    const float d = glm::length(p - center);
    if (d < best) {
      best = d;
      closest = p;
    }
  }
  if (radius > 0.0f && best > radius) return;
  // With radius 8 and the nearest point 2 away, three quarters of the force is left.
  const float falloff = radius > 0.0f ? 1.0f - best / radius : 1.0f;
  const Vec3 lowered = center - kVecUp * upwardsModifier;
  Vec3 dir = closest - lowered;
  // Normalising a zero vector would give NaN, so a point on the lowered centre falls back to the
  // object's position, then to straight up.
  if (glm::length(dir) < 1e-6f) dir = transform().position() - lowered;
  if (glm::length(dir) < 1e-6f) dir = kVecUp;
  addForceAtPosition(glm::normalize(dir) * force * falloff, closest, mode);
}

}  // namespace eng
