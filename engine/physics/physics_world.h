// The physics world: Bullet behind the engine's components. One per Engine
// (PhysicsWorld::of(engine)); it steps once per fixed step of the scaled clock.
//
// Each fixed step: settle which colliders belong to which body, push the
// poses that code moved into the simulation (velocities kept), step Bullet
// exactly once, write the poses of awake bodies back to their transforms,
// then deliver the step's contact and trigger events on the main thread.
//
// Removing, disabling or changing: a removed body or collider leaves
// Bullet at the next step or query, all removals of a frame together (a
// whole tower costs a few ms, not one pass over every pair per block), and
// every body resting on it, or on a body switched to kinematic, is woken.
// Contact pairs name their colliders by handle and generation and end with
// them, so a collider rebuilt in a freed slot is touched anew.
//
// Solver settings: the engine's two counts map onto Bullet's single
// sequential-impulse solver, which resolves velocities and penetration in
// the same passes (its split impulse acts only on penetration deeper than
// 4 cm), so a step runs solverIterations + solverVelocityIterations passes
// in all (30 and 8 give 38), fewer once a pass changes the impulses by less
// than kSolverResidual. A change takes effect at the next step, for every body.
//
// Settling: bodies sleep after 0.5 s below 0.5 m/s and 0.6 rad/s and wake on
// contact; a kinematic body sleeps too while code leaves it alone; while
// everything sleeps and nothing is touched, Bullet is not stepped at all. The
// solver visits contacts in an order shuffled every eighth pass, with two
// friction directions kept from step to step (a fixed order makes stacks
// creep); boxes keep
// Bullet's 0.04 collision margin inside their extent (less for thin boxes);
// friction 0.6 and no restitution unless a collider asks.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/physics_types.h"

namespace eng {

class Engine;
class Collider;
class Rigidbody;

struct PhysicsSettings {
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  int defaultSolverIterations = 6;
  int defaultSolverVelocityIterations = 1;
  float sleepLinearThreshold = 0.5f;   ///< m/s
  float sleepAngularThreshold = 0.6f;  ///< rad/s
  float sleepTime = 0.5f;              ///< seconds below both before sleeping
};

class PhysicsWorld {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;
  static PhysicsWorld& of(Engine& engine);

  PhysicsSettings& settings() { return settings_; }
  void setDefaultSolverIterations(int n) { settings_.defaultSolverIterations = n; }
  /// The passes Bullet's solver makes for these settings.
  static int bulletIterations(const PhysicsSettings& settings);
  /// The solver ends a step's passes early once one changes the impulses by
  /// less than this (Bullet's least-squares residual): a resting stack needs
  /// a few passes, a falling one gets them all. Small enough that standing
  /// towers move no more than with every pass run.
  static constexpr float kSolverResidual = 1e-5f;
  void setDefaultSolverVelocityIterations(int n) { settings_.defaultSolverVelocityIterations = n; }
  int defaultSolverIterations() const { return settings_.defaultSolverIterations; }
  int defaultSolverVelocityIterations() const { return settings_.defaultSolverVelocityIterations; }

  /// The nearest hit along the ray within `maxDistance` on the layers of `layerMask`.
  bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = 1e6f,
               unsigned layerMask = kDefaultRaycastLayers);
  /// Every hit along the ray, in no promised order.
  std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction,
                                     float maxDistance = 1e6f,
                                     unsigned layerMask = kDefaultRaycastLayers);
  /// Every collider overlapping the sphere, once each.
  std::vector<Collider*> overlapSphere(const Vec3& center, float radius,
                                       unsigned layerMask = kAllLayers);

  /// Runs one fixed step of `seconds` (the frame driver's hook calls this).
  void step(float seconds);
  /// Applies pending membership and pose changes now (queries do this themselves).
  void sync();

  int bodyCount() const;
  int awakeBodyCount() const;
  /// Time spent in the last step: total, and inside Bullet's own stepping (ms).
  double lastStepMs() const { return lastStepMs_; }
  double lastBulletMs() const { return lastBulletMs_; }

  struct Impl;

 private:
  // Called by the components.
  friend class Rigidbody;
  friend class Collider;
  void onRigidbodyEnabled(Rigidbody& rb);
  void onRigidbodyDisabled(Rigidbody& rb);
  void onColliderEnabled(Collider& c);
  void onColliderDisabled(Collider& c);
  void onColliderShapeChanged(Collider& c);
  void onRigidbodyChanged(Rigidbody& rb);  // mass, gravity, kinematic switch
  /// A body was pushed or woken: the next step must look at everything.
  void noteActivity();

  Engine& engine_;
  PhysicsSettings settings_;
  std::unique_ptr<Impl> impl_;
  int hookId_;
  double lastStepMs_ = 0.0;
  double lastBulletMs_ = 0.0;
};

}  // namespace eng
