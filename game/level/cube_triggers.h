// Block behaviours: a breakable pane whose fragments fall when a ball hits
// it, a frozen block that falls when hit hard enough, and the kill volume
// that removes whatever enters it.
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

 protected:
  void start() override;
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
