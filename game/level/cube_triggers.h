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

/// Lets a block that hangs by a spell fall once nothing holds it up: a
/// breakable pane (a CubeTrigger on the same object) breaks, a frozen block
/// (a CubeTrigger2) thaws and falls. A few times a second it looks just
/// under its collider's bottom edge, at its middle and near both ends; when
/// nothing is there but the block itself or the pieces of broken glass, the
/// block goes. Stacked glass so falls with what held it, and a frozen lintel
/// with its arches. A frozen block placed floating (nothing under it from the
/// start) floats on, as frozen blocks may: only losing what held it thaws it.
class FallWithoutSupport : public eng::Behaviour<FallWithoutSupport> {
 public:
  float mInterval = 0.25f;  ///< seconds of game time between two looks

 protected:
  void update() override;

 private:
  bool Supported() const;
  float mNextLook = 0.0f;
  bool mWasHeld = false;  ///< something held it up at some look
};

class CubeTrigger2 : public eng::Behaviour<CubeTrigger2> {
 public:
  eng::Ref<eng::Collider> mCollider;
  /// Relative speed (m/s) a contact must exceed to release the block.
  static constexpr float kReleaseSpeed = 0.8f;

  void onCollisionEnter(const eng::Collision& collision) override;
  /// Thaws the block: from now on an ordinary falling body.
  void Release();
  bool IsReleased() const { return mReleased; }

 protected:
  void start() override;

 private:
  eng::Ref<eng::Rigidbody> mRigidbody;
  bool mReleased = false;
};

class DestroyTrigger : public eng::Behaviour<DestroyTrigger> {
 public:
  void onTriggerEnter(eng::Collider& other) override;
};

}  // namespace crumble
