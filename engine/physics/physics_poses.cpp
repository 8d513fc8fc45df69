// Poses: code moves go into the simulation before a step (a teleport that
// keeps the velocity), and the poses of moving bodies come back after it.
#include "engine/physics/physics_impl.h"
#include "engine/scene/object.h"

namespace eng {

using namespace physics_detail;

void PhysicsWorld::Impl::pushMovedPoses() {
  for (auto& bp : bodies) {
    BodyRecord& body = *bp;
    if (!body.inWorld) continue;
    // Velocities before the step give the contacts' relative speeds.
    if (body.body->isActive()) body.preVelocity = fromBt(body.body->getLinearVelocity());
    Transform& t = body.rb->transform();
    bool childMoved = false;
    for (ColliderRecord* rec : body.children) {
      Transform& ct = rec->collider->transform();
      if (!body.direct && &ct != &t && ct.hasChanged()) {
        body.compound->updateChildTransform(rec->childIndex, childPose(body, *rec), false);
        ct.clearChanged();
        childMoved = true;
      }
    }
    if (childMoved) body.compound->recalculateLocalAabb();
    if (!t.hasChanged()) continue;
    const btTransform tr = pose(t.position(), t.rotation());
    body.body->setWorldTransform(tr);
    if (!body.rb->isKinematic_) {
      // A teleport: no interpolation from the old pose, velocity kept.
      body.body->setInterpolationWorldTransform(tr);
    }
    body.body->activate(true);  // moved by code: awake, and it wakes what it touches
    world.updateSingleAabb(body.body.get());
    t.clearChanged();
  }
  for (auto& rp : colliders) {
    ColliderRecord& rec = *rp;
    if (!rec.object) continue;
    Transform& t = rec.collider->transform();
    if (!t.hasChanged()) continue;
    rec.object->setWorldTransform(pose(t.position(), t.rotation()));
    world.updateSingleAabb(rec.object.get());
    t.clearChanged();
  }
}

void PhysicsWorld::Impl::writeBackPoses() {
  movingBodies = 0;
  for (auto& bp : bodies) {
    BodyRecord& body = *bp;
    if (!body.inWorld) continue;
    const bool active = body.body->isActive();
    body.wasAsleep = body.asleep;
    body.asleep = body.body->getActivationState() == ISLAND_SLEEPING;
    if (body.rb->isKinematic_) {
      // Code moves a kinematic body (its transform is the truth); while it is
      // awake the world is not quiet, once it sleeps it costs nothing.
      movingBodies += active;
      continue;
    }
    movingBodies += active || body.wasActive;
    if (active || body.wasActive) {
      const btTransform& tr = body.body->getWorldTransform();
      body.rb->transform().setWorldPoseFromSimulation(fromBt(tr.getOrigin()),
                                                      fromBt(tr.getRotation()));
    }
    body.wasActive = active;
  }
}

}  // namespace eng
