// Components: the behaviour attached to scene objects, with the lifecycle
// hooks the frame driver calls (awake, enable, start, fixed step, step, late
// step, disable, destroy) and the physics callbacks.
//
// Lifecycle rules:
// - awake runs once, when the object is first active in the hierarchy (at
//   creation, at the clone call, at scene load or at a later activation);
//   for objects created together (one clone, one scene load) every awake
//   runs before any of them continues.
// - onEnable/onDisable follow activation and the enabled switch.
// - start runs once, before the first per-frame step, only while the
//   object is active and the component enabled.
// - hooks run only for enabled components on active objects.
// - onDestroy runs once for an awoken component when it or its object goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/handle.h"
#include "engine/core/not_copied.h"
#include "engine/scene/routine.h"

namespace eng {

class Object;
class Transform;
class Engine;
class Collider;
struct Collision;

/// The kinds of component the engine keeps a list of while they are enabled
/// (Engine::listed): what a frame draws, read without walking the scenes.
enum ListedKind { kListedRenderers, kListedLines, kListedCanvases, kListedCameras };

class Component : public Identity {
 public:
  Component() = default;
  /// A copy keeps the enabled switch and every field of the derived class;
  /// it starts a life of its own (not attached, not awoken, not started).
  Component(const Component& other) = default;
  Component& operator=(const Component&) = delete;
  ~Component() override = default;

  Object& object() const { return *object_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  /// Enabled, and the object is active in the hierarchy of a live scene.
  bool isActiveAndEnabled() const;
  /// Its teardown has begun: lookups by type no longer find it.
  bool isDestroying() const { return destroying_; }

  /// Runs `action` after `seconds` of scaled game time, unless this component is gone.
  void invoke(std::function<void()> action, double seconds);
  void cancelInvokes();
  /// Starts a routine owned by this component: it runs at once up to its
  /// first wait and stops when the component is destroyed or its object deactivated.
  void startRoutine(Routine routine);
  void stopAllRoutines();

  /// A copy of this component with every field, for cloning.
  virtual std::unique_ptr<Component> cloneComponent() const = 0;

  /// The engine's list (Engine::listed) that keeps this kind of component
  /// while it is enabled on a live object, or -1 for none.
  int listedIn() const { return listedIn_; }

 protected:
  friend class Engine;
  friend class Object;
  /// Called by a class's constructor: its enabled components are kept in
  /// the engine's list `list` (below Engine::kLists), so code that needs
  /// every one reads that list instead of walking the scenes.
  void keepListedIn(int list) { listedIn_ = list; }
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void fixedUpdate() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void onDestroy() {}

 public:
  // Physics callbacks, delivered after a fixed step.
  virtual void onCollisionEnter(const Collision& collision) {}
  virtual void onCollisionExit(const Collision& collision) {}
  virtual void onTriggerEnter(Collider& other) {}
  virtual void onTriggerExit(Collider& other) {}

 private:
  NotCopied<Object*> object_;
  bool enabled_ = true;
  NotCopied<bool> awoken_;
  NotCopied<bool> enableCalled_;  // onEnable ran and onDisable did not yet
  NotCopied<bool> started_;
  NotCopied<bool> destroying_;
  NotCopied<int, -1> updateSlot_;
  int listedIn_ = -1;
  NotCopied<int, -1> listSlot_;
  NotCopied<std::uint64_t> lastPass_;  // the per-frame pass that last stepped it
};

/// Base for concrete components: supplies the copy used for cloning.
///   class Spinner : public eng::Behaviour<Spinner> { ... };
/// Derive from an engine component class with Behaviour<Mine, ThatClass>.
template <class Derived, class Base = Component>
class Behaviour : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> cloneComponent() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace eng
