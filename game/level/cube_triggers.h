// Block behaviours: a breakable pane whose fragments fall when a ball hits
// it (or when nothing holds it up any more), a frozen block that falls when
// hit hard enough, and the kill volume that removes whatever enters it.
#pragma once

#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/component.h"

namespace crumble {

class CubeTrigger : public eng::Behaviour<CubeTrigger> {
 public:
  eng::Ref<eng::Collider> mCollider;
  std::vector<eng::Ref<eng::Rigidbody>> mFragments;

  void onCollisionEnter(const eng::Collision& collision) override;
  /// Breaks the block: its own collider off, its fragments falling (a ball's
  /// hit does this; so does the ray, and losing what held it up).
  void Break();
  bool IsBroken() const { return mBroken; }

 protected:
  void start() override;

 private:
  bool mBroken = false;
};

/// Breaks a breakable block (a CubeTrigger on the same object) once nothing
/// holds it up: a few times a second it looks just under its collider's
/// bottom edge, at its middle and near both ends; when nothing is there but
/// the block itself or the pieces of broken glass, the block breaks. Stacked
/// glass so falls with what held it.
class BreakWithoutSupport : public eng::Behaviour<BreakWithoutSupport> {
 public:
  float mInterval = 0.25f;  ///< seconds of game time between two looks

 protected:
  void update() override;

 private:
  bool Supported() const;
  float mNextLook = 0.0f;
};

class CubeTrigger2 : public eng::Behaviour<CubeTrigger2> {
 public:
  eng::Ref<eng::Collider> mCollider;
  /// Relative speed (m/s) a contact must exceed to release the block.
  static constexpr float kReleaseSpeed = 0.8f;

  void onCollisionEnter(const eng::Collision& collision) override;

 protected:
  void start() override;

 private:
  eng::Ref<eng::Rigidbody> mRigidbody;
};

class DestroyTrigger : public eng::Behaviour<DestroyTrigger> {
 public:
  void onTriggerEnter(eng::Collider& other) override;
};

}  // namespace crumble
