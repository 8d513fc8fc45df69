#include "game/level/cube_triggers.h"

#include <string>

#include "engine/core/log.h"
#include "engine/scene/engine.h"

namespace crumble {

void CubeTrigger::start() {
  mCollider = object().getComponent<eng::Collider>();
  mFragments.clear();
  for (eng::Rigidbody* rb : object().getComponentsInChildren<eng::Rigidbody>(true))
    mFragments.emplace_back(rb);
  for (const auto& rb : mFragments) rb->setUseGravity(false);
}

void CubeTrigger::onCollisionEnter(const eng::Collision& collision) {
  if (!collision.collider || collision.collider->object().tag != "Bullet") return;
  if (eng::Collider* c = mCollider.get()) c->setEnabled(false);
  for (const auto& ref : mFragments) {
    eng::Rigidbody* rb = ref.get();
    if (!rb) continue;
    rb->object().setActive(true);
    rb->setKinematic(false);
    rb->setUseGravity(true);
  }
}

void CubeTrigger2::start() {
  mCollider = object().getComponent<eng::Collider>();
  mRigidbody = object().getComponent<eng::Rigidbody>();
  if (eng::Rigidbody* rb = mRigidbody.get()) {
    rb->setUseGravity(false);
    rb->setKinematic(true);
  }
}

void CubeTrigger2::onCollisionEnter(const eng::Collision& collision) {
  const float speed = glm::length(collision.relativeVelocity);
  eng::Log::info(std::to_string(speed));
  if (speed <= kReleaseSpeed) return;
  if (eng::Rigidbody* rb = mRigidbody.get()) {
    rb->setKinematic(false);
    rb->setUseGravity(true);
  }
}

void DestroyTrigger::onTriggerEnter(eng::Collider& other) {
  engine().destroy(&other.object());
}

}  // namespace crumble
