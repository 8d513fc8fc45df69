// The Bullet side of the physics world: the records that tie components to
// Bullet objects, and the world's internal operations. Included only by
// engine/physics sources. The work is split by concern:
//   physics_shapes.cpp      collider shapes and conversions
//   physics_membership.cpp  which collider belongs to which body, adding,
//                           rebuilding and (batched) removal, waking neighbours
//   physics_poses.cpp       code moves into the simulation, simulated poses back
//   physics_contacts.cpp    contact and trigger pairs, their events and delivery
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/handle.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace eng {

namespace physics_detail {

inline btVector3 toBt(const Vec3& v) {
  return {v.x, v.y, v.z};
}
inline Vec3 fromBt(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(const Quat& q) {
  return {q.x, q.y, q.z, q.w};
}
inline Quat fromBt(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform pose(const Vec3& p, const Quat& q) {
  return btTransform(toBt(q), toBt(p));
}
/// The collision filter bit of an object's layer.
int layerBit(const Object& o);
/// Bullet's shape for a collider at a world scale.
std::unique_ptr<btCollisionShape> makeShape(const Collider& c, const Vec3& worldScale);

}  // namespace physics_detail

/// Two colliders that touch, named by handle index and generation, so a
/// collider rebuilt in a freed slot is a new partner.
struct PairKey {
  HandleId a, b;
  bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
  std::size_t operator()(const PairKey& k) const {
    const std::uint64_t x = (std::uint64_t(k.a.index) << 32) ^ k.a.generation;
    const std::uint64_t y = (std::uint64_t(k.b.index) << 32) ^ k.b.generation;
    return std::hash<std::uint64_t>()(x * 0x9E3779B97F4A7C15ull ^ y);
  }
};

/// Bullet's impulse solver, shuffling the order of the constraints it visits
/// on every eighth pass instead of every pass: the shuffle is what keeps a
/// stack from creeping one way, and once every eight passes does that as
/// well (2 mm in 30 s) for a fifth less of the solver's time.
class ShufflingSolver : public btSequentialImpulseConstraintSolver {
 protected:
  btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                btPersistentManifold** manifolds, int numManifolds,
                                btTypedConstraint** constraints, int numConstraints,
                                const btContactSolverInfo& info, btIDebugDraw* draw) override {
    if (iteration % 8 == 0 || !(info.m_solverMode & SOLVER_RANDMIZE_ORDER))
      return btSequentialImpulseConstraintSolver::solveSingleIteration(
          iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info,
          draw);
    btContactSolverInfo inOrder = info;
    inOrder.m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    return btSequentialImpulseConstraintSolver::solveSingleIteration(
        iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, inOrder,
        draw);
  }
};

struct PhysicsWorld::Impl {
  struct BodyRecord;
  struct ColliderRecord;
  // What a Bullet collision object's user pointer names.
  struct Tag {
    BodyRecord* body = nullptr;
    ColliderRecord* standalone = nullptr;
  };

  struct ColliderRecord {
    Collider* collider = nullptr;  // a record lives only while its collider is enabled
    std::size_t index = 0;         // in `colliders`
    BodyRecord* body = nullptr;    // when part of a body's compound
    int childIndex = -1;
    std::unique_ptr<btCollisionShape> shape;
    // Standalone (static or trigger): its own object with the shape at the centre offset.
    std::unique_ptr<btCompoundShape> holder;
    std::unique_ptr<btCollisionObject> object;
    Tag tag;
    Vec3 bakedScale{1.0f};
    std::vector<PairKey> pairs;  // the live pairs this collider is part of
  };

  struct BodyRecord {
    Rigidbody* rb = nullptr;  // a record lives only while its body is enabled
    std::size_t index = 0;    // in `bodies`
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderRecord*> children;
    std::vector<std::unique_ptr<btCollisionShape>> staleShapes;  // kept until the next rebuild
    Tag tag;
    bool inWorld = false;
    bool shapeDirty = true;
    bool wasActive = true;
    // Asleep after the last step, and after the one before: a body Bullet
    // has just taken out of its sleep into a moving island.
    bool asleep = false, wasAsleep = false;
    bool direct = false;  // the body uses its lone child's shape itself
    Vec3 preVelocity{0.0f};
  };

  /// A Bullet object whose component went: it leaves the world, with the
  /// shapes it still points at, at the next flush (many at once in one pass).
  struct Retired {
    std::unique_ptr<btCollisionObject> object;
    bool rigidBody = false;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
  };

  struct Pair {
    Ref<Collider> a, b;
    bool trigger = false;
    std::uint64_t lastSeen = 0;
  };

  struct Event {
    enum Kind { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit } kind;
    Ref<Collider> self, other;
    Vec3 relativeVelocity{0.0f};
    std::vector<ContactPoint> contacts;
  };

  // ------------------------------------------------------------ state
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  ShufflingSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  std::vector<std::unique_ptr<BodyRecord>> bodies;
  std::vector<std::unique_ptr<ColliderRecord>> colliders;
  std::vector<Ref<Collider>> dirtyColliders;
  std::vector<Retired> retired;
  std::unordered_map<PairKey, Pair, PairKeyHash> pairs;
  std::vector<PairKey> livePairs;
  int dirtyShapes = 0;   // bodies waiting for a rebuild (may overcount)
  int movingBodies = 0;  // awake bodies after the last step
  bool activity = true;  // a body was pushed, woken or changed through the API
  std::uint64_t lastCodeMoves = ~0ull;
  std::uint64_t stepStamp = 0;
  PhysicsSettings* settings = nullptr;

  ~Impl();

  /// Nothing moves and nothing was moved: Bullet's step cannot change a pose
  /// or a contact, so the layer's own passes can be skipped.
  bool quiet() const;
  /// Static or asleep: such an object's contacts cannot change by themselves.
  static bool dormant(const btCollisionObject* o);
  /// The Bullet object a collider is in now, or nullptr when it is in none.
  static const btCollisionObject* objectOf(const Collider* c);
  static bool dormantCollider(const Collider* c);

  // ------------------------------------------------------------ membership
  // (physics_membership.cpp)
  BodyRecord& addBody(Rigidbody& rb);
  void removeBody(BodyRecord& rec);
  ColliderRecord& addCollider(Collider& c);
  void removeCollider(ColliderRecord& rec);
  void markShapeDirty(BodyRecord& b);
  Rigidbody* desiredOwner(Collider& c) const;
  void detach(ColliderRecord& rec);
  void attachStandalone(ColliderRecord& rec);
  void attachToBody(ColliderRecord& rec, BodyRecord& body);
  btTransform childPose(const BodyRecord& body, ColliderRecord& rec) const;
  void rebuildBody(BodyRecord& body);
  void applyMotionSettings(BodyRecord& body);
  void applyGravity(BodyRecord& body);
  /// Re-homes dirty colliders, rebuilds dirty bodies, removes retired objects.
  void flush();
  void removeRetired();
  /// How far a ray from `origin` is cast: `maxDistance`, or less when the world ends sooner.
  float rayReach(const Vec3& origin, float maxDistance);
  /// Wakes every dynamic body whose bounds touch `o`'s: something it may rest on changed.
  void wakeAround(const btCollisionObject& o);

  // ------------------------------------------------------------ poses (physics_poses.cpp)
  void pushMovedPoses();
  void writeBackPoses();

  // ------------------------------------------------------------ contacts (physics_contacts.cpp)
  static ColliderRecord* recordOf(const Collider* c);
  Collider* colliderOf(const btCollisionObject* obj, int childIndex) const;
  Vec3 preVelocityOf(const Collider* c) const;
  static PairKey pairKey(const Collider* a, const Collider* b);
  /// Ends every pair of a collider that leaves the world, without events.
  void forgetPairs(ColliderRecord& rec);
  /// Pairs are stamped with the step that last saw them touching. Only the
  /// pairs seen in the previous step can end in this one, so the cost follows
  /// the moving contacts, not the size of a sleeping tower.
  void collectEvents(std::vector<Event>& out);
  /// Wakes, for good, every sleeping body that a moving body touches. Bullet
  /// only lets a sleeping body in a moving body's island "want to sleep",
  /// and puts it back to sleep the moment it is alone: a plank whose stilts
  /// are knocked from under it stays in the air. Woken here, it must be
  /// still for the sleep time again before it sleeps. A body that was awake
  /// and has come to rest in the island is left wanting to sleep: woken
  /// again and again by a neighbour's jitter, a settled tower never slept.
  void wakeWhatMovingBodiesTouch();
  static void deliver(const Event& e);
};

}  // namespace eng
