/*
 * Each behaviour here reacts to physics contacts or to the frame update, and a flag makes each
 * one-time effect happen once. A ball leaves its tweened flight at the first contact, ages, then
 * shrinks and is destroyed. The cannon reads the aim and the press from the shared
 * PlayerController each frame, while gravity and the explosion wait for their own triggers.
 */
#include "game/shooting/projectiles.h"

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "game/shooting/player_controller.h"

namespace crumble {

void BulletBall::onCollisionEnter(const eng::Collision&) {
  if (mLaunch) return;
  mLaunch = true;
  // Starts the countdown in update(); the initial -1 means no contact yet.
  mSpentAt = mAge;
  // From now on the ball moves by physics alone, with the velocity it has.
  eng::TweenManager::of(engine()).kill("DoJump" + std::to_string(mBallId));
}

void BulletBall::update() {
  mAge += static_cast<float>(engine().time().deltaTime);
  if (mGoing) return;
  // A contact at age 1.0 starts the shrinking at 3.5. One at age 5.0 starts it at 6.0, because the
  // kLostSeconds limit still holds after a contact.
  const bool spent = mSpentAt >= 0.0f && mAge - mSpentAt >= kSpentSeconds;
  if (!spent && mAge < kLostSeconds) return;
  mGoing = true;
  eng::Engine& e = engine();
  // The tween finishes later, so the callback holds a Ref and checks it before destroying the
  // ball.
  eng::Ref<eng::Object> self(&object());
  eng::TweenManager::of(e)
      .scale(transform(), eng::Vec3(0.0f), kShrinkSeconds)
      .onComplete([&e, self] {
        if (eng::Object* o = self.get()) e.destroy(o);
      });
}

void Cannon::start() {
  skinnedMeshRenderer = object().getComponentInChildren<eng::SkinnedMeshRenderer>();
}

void Cannon::Move() {
  const PlayerController* player = PlayerController::mInstance;
  if (!player) return;
  const eng::Vec3 forward = player->mTouchPoint;  // a direction from the world origin
  // A zero vector gives no direction to turn to, so the cannon keeps its rotation.
  if (glm::length(forward) < 1e-5f) return;
  transform().setRotation(eng::lookRotation(forward, eng::kVecUp));
}

void Cannon::update() {
  const PlayerController* player = PlayerController::mInstance;
  eng::SkinnedMeshRenderer* mesh = skinnedMeshRenderer.get();
  if (player && player->mIsPress) {
    Move();
    // The weight is written before the step: a press from 0 writes 0, 3 and so on up to 27, and
    // mBlend then rests at 30.
    if (mesh && mBlend < mMaxBlend) {
      mesh->setBlendShapeWeight(0, mBlend);
      mBlend += mBlendSpeedPress;
    }
  } else if (mesh && mBlend > 0.0f) {
    mesh->setBlendShapeWeight(0, mBlend);
    mBlend -= mBlendSpeedRelease;
  }
}

void Explosion::onCollisionEnter(const eng::Collision&) {
  if (mIsLanuch) return;
  MakeExplosion();
  mIsLanuch = true;
}

void Explosion::MakeExplosion() {
  const eng::Vec3 c = transform().position() + explosionPoint;
  for (eng::Collider* col : eng::PhysicsWorld::of(engine()).overlapSphere(c, mExplosionRadius)) {
    eng::Rigidbody* rb = col->attachedRigidbody();
    if (!rb) continue;
    eng::ForceMode mode;
    // The first flag set wins, in this order; with none set, nothing is pushed.
    if (Acceleration)
      mode = eng::ForceMode::Acceleration;
    else if (Force)
      mode = eng::ForceMode::Force;
    else if (Impulse)
      mode = eng::ForceMode::Impulse;
    else if (VelocityChange)
      mode = eng::ForceMode::VelocityChange;
    else
      continue;
    const float radius = glm::length(c - rb->transform().position());
    rb->addExplosionForce(mExplosionForce, c, radius, upwardsModifier, mode);
  }
}

void FallAfterFlight::onCollisionEnter(const eng::Collision&) {
  Fall();
}

void FallAfterFlight::Fall() {
  // Both a contact and the end of the flight may call this; the first call counts.
  if (mDone) return;
  mDone = true;
  if (auto* rb = object().getComponent<eng::Rigidbody>()) rb->setUseGravity(true);
}

}  // namespace crumble
