// The shots' bodies: a ball hands over from its scripted flight to free
// physics at its first contact; the cannon turns towards the aim while the
// player drags and squeezes its barrel; an exploding ball pushes everything
// around it once, at its first contact.
#pragma once

#include "engine/core/math.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "engine/scene/component.h"

namespace crumble {

/// A spent ball goes: kSpentSeconds after its first contact (or
/// kLostSeconds after it was fired, if it touched nothing) it shrinks away.
/// Left lying, balls pile up over a long level, and blocks that come to rest
/// on them stay above the height that counts them as fallen.
class BulletBall : public eng::Behaviour<BulletBall> {
 public:
  static constexpr float kSpentSeconds = 2.5f;
  static constexpr float kLostSeconds = 6.0f;
  static constexpr float kShrinkSeconds = 0.4f;
  eng::Ref<eng::Rigidbody> mRigidbody;
  bool mLaunch = false;
  int mBallId = 0;

  void onCollisionEnter(const eng::Collision& collision) override;

 protected:
  void update() override;

 private:
  float mAge = 0.0f;
  float mSpentAt = -1.0f;  ///< age at the first contact
  bool mGoing = false;
};

class Cannon : public eng::Behaviour<Cannon> {
 public:
  eng::Ref<eng::Transform> mFirePoint;
  float mMaxBlend = 30.0f;

 protected:
  void start() override;
  void update() override;

 private:
  void Move();
  eng::Ref<eng::SkinnedMeshRenderer> skinnedMeshRenderer;
  float mBlend = 0.0f;
  float mBlendSpeedPress = 3.0f;
  float mBlendSpeedRelease = 5.0f;
};

class Explosion : public eng::Behaviour<Explosion> {
 public:
  float upwardsModifier = 0.0f;
  bool Acceleration = false;
  bool Force = false;
  bool Impulse = true;
  bool VelocityChange = false;
  eng::Vec3 explosionPoint{0.0f};
  float mExplosionForce = 10.0f;
  float mExplosionRadius = 3.0f;

  void onCollisionEnter(const eng::Collision& collision) override;

 private:
  void MakeExplosion();
  bool mIsLanuch = false;
};

/// Gives a ball its weight once its aimed flight is over: balls fly their
/// arc weightless, as the preview shows, and fall like balls from their
/// first contact, or from the end of the flight when they touched nothing
/// (a missed target must not glide on for ever).
class FallAfterFlight : public eng::Behaviour<FallAfterFlight> {
 public:
  void onCollisionEnter(const eng::Collision& collision) override;
  /// Switches gravity on (once); the flight's tween calls it when it ends.
  void Fall();

 private:
  bool mDone = false;
};

}  // namespace crumble
