/*
 * Holds panes and frozen blocks in the air until a hit or the loss of their support hands them to
 * the physics. The start methods gather the references that Break and Release work on; collisions
 * call these directly, while FallWithoutSupport polls with short rays and calls them on its own
 * object. A separate trigger destroys the objects that enter it.
 */
#include "game/level/cube_triggers.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/physics/physics_world.h"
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
  Break();
}

void CubeTrigger::Break() {
  mBroken = true;
  // The pane's box surrounds its fragments and would go on carrying whatever rests on it, so it is
  // switched off before they are set moving.
  if (eng::Collider* c = mCollider.get()) c->setEnabled(false);
  const eng::Vec3 centre = transform().position();
  for (const auto& ref : mFragments) {
    eng::Rigidbody* rb = ref.get();
    if (!rb) continue;
    rb->object().setActive(true);
    rb->setKinematic(false);
    rb->setUseGravity(true);
    if (rb->object().parent() != &object()) continue;  // only the pane's own pieces burst apart
    // The pieces burst apart a little, so a broken pane crumbles instead of
    // standing on as four plates (and holding up the pane above it).
    const eng::Vec3 out = rb->transform().position() - centre;
    // A piece centred on the pane has no outward direction, and normalising a zero vector would
    // give NaN. A piece at (7.5, 7.5, 0) from the centre gets (0.707, 0.707, 0), which is 0.57 m/s
    // on each axis after the factor 0.8.
    const eng::Vec3 spread = glm::length(out) > 1e-4f ? glm::normalize(out) : eng::Vec3(0);
    rb->setVelocity(rb->velocity() + spread * 0.8f +
                    transform().forward() * eng::Random::range(-0.6f, 0.6f));
    rb->setAngularVelocity({eng::Random::range(-2.0f, 2.0f), eng::Random::range(-2.0f, 2.0f),
                            eng::Random::range(-2.0f, 2.0f)});
  }
}

void FallWithoutSupport::update() {
  const float now = static_cast<float>(engine().time().time);
  if (now < mNextLook) return;
  mNextLook = now + mInterval;
  // A pane needs no earlier support: with nothing under it at the first look, it breaks then. Ice
  // must have been held at some look before.
  if (auto* glass = object().getComponent<CubeTrigger>()) {
    if (!glass->IsBroken() && !Supported()) glass->Break();
  } else if (auto* ice = object().getComponent<CubeTrigger2>(); ice && !ice->IsReleased()) {
    const bool held = Supported();
    if (!held && mWasHeld) ice->Release();
    mWasHeld |= held;
  }
}

bool FallWithoutSupport::Supported() const {
  const auto* box = object().getComponent<eng::BoxCollider>();
  // Without an enabled box there is no edge to look under, so the block counts as held and stays.
  if (!box || !box->enabled()) return true;
  const eng::Transform& t = transform();
  const eng::Vec3 half = box->size * 0.5f;
  const eng::Vec3 down = -t.up();
  auto& physics = eng::PhysicsWorld::of(engine());
  // One hit at any of the three points is enough. For a block 1 m long they lie at 0, -0.4 and 0.4
  // m along its own x axis.
  for (const float along : {0.0f, -0.8f, 0.8f}) {
    // From just inside the bottom edge to a little below it.
    const eng::Vec3 edge = t.transformPoint(box->center + eng::Vec3(along * half.x, -half.y, 0));
    // The ray starts 0.04 m inside the block and is 0.12 m long, so it looks 0.08 m past the
    // bottom face. It follows the block's own down, which differs from the world's when the block
    // is tilted.
    const eng::Vec3 from = edge - down * 0.04f;
    // All hits are needed, since the nearest may be the block itself with a real support behind
    // it.
    for (const eng::RaycastHit& hit : physics.raycastAll(from, down, 0.12f)) {
      if (!hit.collider || hit.collider->isTrigger) continue;
      // Its own pieces, and the pieces of broken glass, hold nothing up.
      const eng::Object* o = &hit.collider->object();
      bool holds = true;
      // Fragments are children of their pane, so the walk up the parents is what recognises a
      // piece of broken glass or of this block.
      for (const eng::Object* at = o; at && holds; at = at->parent()) {
        const auto* glass = at->getComponent<CubeTrigger>();
        holds = at != &object() && !(glass && glass->IsBroken());
      }
      if (holds) return true;
    }
  }
  return false;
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
  // Any collider counts here, not just a ball, and the direction does not matter: (0.6, 0.6, 0)
  // has length 0.85 and releases the block, while exactly 0.8 does not.
  if (speed <= kReleaseSpeed) return;
  Release();
}

void CubeTrigger2::Release() {
  if (mReleased) return;
  mReleased = true;
  if (eng::Rigidbody* rb = mRigidbody.get()) {
    rb->setKinematic(false);
    rb->setUseGravity(true);
  }
}

// Only the object carrying the collider goes: a glass fragment is removed without its pane.
void DestroyTrigger::onTriggerEnter(eng::Collider& other) {
  engine().destroy(&other.object());
}

}  // namespace crumble
