// Bullet side of the physics world. Included only by engine/physics sources.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/engine.h"

// Bullet's global deactivation time (seconds below the sleep thresholds).
extern btScalar gDeactivationTime;

namespace eng {

namespace physics_detail {

inline btVector3 toBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform pose(const Vec3& p, const Quat& q) { return btTransform(toBt(q), toBt(p)); }

inline int layerBit(const Object& o) { return static_cast<int>(1u << static_cast<unsigned>(o.layer())); }

inline std::unique_ptr<btCollisionShape> makeShape(const Collider& c, const Vec3& worldScale) {
  const Vec3 s = glm::abs(worldScale);
  switch (c.shape()) {
    case ColliderShape::Box: {
      const Vec3 half = static_cast<const BoxCollider&>(c).size * 0.5f * s;
      auto box = std::make_unique<btBoxShape>(toBt(glm::max(half, Vec3(1e-3f))));
      const float smallest = std::min({half.x, half.y, half.z});
      box->setMargin(std::clamp(smallest * 0.2f, 0.001f, 0.04f));
      return box;
    }
    case ColliderShape::Sphere: {
      const float r = static_cast<const SphereCollider&>(c).radius * std::max({s.x, s.y, s.z});
      return std::make_unique<btSphereShape>(std::max(r, 1e-3f));
    }
    case ColliderShape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      const float r = cap.radius * std::max(s.x, s.z);
      const float h = std::max(0.0f, cap.height * s.y - 2.0f * r);
      return std::make_unique<btCapsuleShape>(std::max(r, 1e-3f), h);
    }
    case ColliderShape::Cylinder: {
      const auto& cyl = static_cast<const CylinderCollider&>(c);
      return std::make_unique<btCylinderShape>(
          btVector3(cyl.radius * s.x, cyl.height * 0.5f * s.y, cyl.radius * s.z));
    }
  }
  return nullptr;
}

}  // namespace physics_detail

using namespace physics_detail;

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
    BodyRecord* body = nullptr;  // when part of a body's compound
    int childIndex = -1;
    std::unique_ptr<btCollisionShape> shape;
    // Standalone (static or trigger): its own object with the shape at the centre offset.
    std::unique_ptr<btCompoundShape> holder;
    std::unique_ptr<btCollisionObject> object;
    Tag tag;
    Vec3 bakedScale{1.0f};
  };

  struct BodyRecord {
    Rigidbody* rb = nullptr;  // a record lives only while its body is enabled
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderRecord*> children;
    Tag tag;
    bool inWorld = false;
    bool shapeDirty = true;
    bool wasActive = true;
    bool direct = false;  // the body uses its lone child's shape itself
    Vec3 preVelocity{0.0f};
  };

  struct Pair {
    Ref<Collider> a, b;
    bool trigger = false;
    std::uint64_t lastSeen = 0;
  };

  // Static or asleep: such an object's contacts cannot change by themselves.
  static bool dormant(const btCollisionObject* o) {
    return (o->isStaticObject() && !o->isKinematicObject()) || o->getActivationState() == ISLAND_SLEEPING;
  }

  /// The Bullet object a collider is in now, or nullptr when it is in none.
  static const btCollisionObject* objectOf(const Collider* c) {
    const auto* rec = c ? static_cast<const ColliderRecord*>(c->record_) : nullptr;
    if (!rec) return nullptr;
    if (rec->object) return rec->object.get();
    return rec->body && rec->body->inWorld ? rec->body->body.get() : nullptr;
  }
  static bool dormantCollider(const Collider* c) {
    const btCollisionObject* o = objectOf(c);
    return o && dormant(o);
  }

  /// Drops pairs whose colliders are gone or out of the world. Run when the
  /// table has doubled since the last sweep, so its cost spreads thin.
  void sweepPairs() {
    if (pairs.size() < sweepAt) return;
    std::erase_if(pairs, [](const auto& kv) { return !objectOf(kv.second.a.get()) || !objectOf(kv.second.b.get()); });
    sweepAt = std::max<size_t>(1024, pairs.size() * 2);
  }

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  std::vector<std::unique_ptr<BodyRecord>> bodies;
  std::vector<std::unique_ptr<ColliderRecord>> colliders;
  std::vector<Ref<Collider>> dirtyColliders;
  std::unordered_map<std::uint64_t, Pair> pairs;
  std::vector<std::uint64_t> livePairs;
  size_t sweepAt = 1024;
  int dirtyShapes = 0;  // bodies waiting for a rebuild (may overcount)
  int movingBodies = 0;  // awake or kinematic bodies after the last step
  bool activity = true;  // a body was pushed, woken or changed through the API
  std::uint64_t lastCodeMoves = ~0ull;

  /// Nothing moves and nothing was moved: Bullet's step cannot change a pose
  /// or a contact, so the layer's own passes can be skipped.
  bool quiet() const {
    return movingBodies == 0 && !activity && dirtyShapes == 0 && dirtyColliders.empty() &&
           Transform::codeMoveCount() == lastCodeMoves;
  }

  void markShapeDirty(BodyRecord& b) {
    b.shapeDirty = true;
    ++dirtyShapes;
  }
  std::uint64_t stepStamp = 0;
  PhysicsSettings* settings = nullptr;

  static std::uint64_t pairKey(const Collider* a, const Collider* b) {
    std::uint64_t x = a->handle().index, y = b->handle().index;
    if (x > y) std::swap(x, y);
    return (x << 32) | y;
  }

  // ------------------------------------------------------------ membership

  Rigidbody* desiredOwner(Collider& c) const {
    if (c.isTrigger) return nullptr;
    for (Object* o = &c.object(); o; o = o->parent())
      for (const auto& comp : o->components())
        if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->record_) return rb;
    return nullptr;
  }

  void detach(ColliderRecord& rec) {
    if (rec.body) {
      auto& list = rec.body->children;
      list.erase(std::remove(list.begin(), list.end(), &rec), list.end());
      markShapeDirty(*rec.body);
      rec.body = nullptr;
      rec.childIndex = -1;
    }
    if (rec.object) {
      world.removeCollisionObject(rec.object.get());
      rec.object.reset();
      rec.holder.reset();
    }
    if (Collider* c = rec.collider) c->owner_ = nullptr;
  }

  void attachStandalone(ColliderRecord& rec) {
    Collider& c = *rec.collider;
    Transform& t = c.transform();
    rec.bakedScale = t.lossyScale();
    rec.shape = makeShape(c, rec.bakedScale);
    rec.object = std::make_unique<btCollisionObject>();
    if (c.center == Vec3(0.0f)) {
      rec.object->setCollisionShape(rec.shape.get());
    } else {
      rec.holder = std::make_unique<btCompoundShape>(false, 1);
      rec.holder->addChildShape(btTransform(btQuaternion::getIdentity(), toBt(c.center * rec.bakedScale)),
                                rec.shape.get());
      rec.object->setCollisionShape(rec.holder.get());
    }
    rec.object->setWorldTransform(pose(t.position(), t.rotation()));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    rec.object->setCollisionFlags(flags);
    rec.object->setFriction(c.friction);
    rec.object->setRestitution(c.bounciness);
    rec.tag = {nullptr, &rec};
    rec.object->setUserPointer(&rec.tag);
    world.addCollisionObject(rec.object.get(), layerBit(c.object()), -1);
    t.clearChanged();
  }

  void attachToBody(ColliderRecord& rec, BodyRecord& body) {
    rec.body = &body;
    body.children.push_back(&rec);
    markShapeDirty(body);
    rec.collider->owner_ = body.rb;
  }

  btTransform childPose(const BodyRecord& body, ColliderRecord& rec) {
    Collider& c = *rec.collider;
    const Transform& bt = body.rb->transform();
    const Transform& ct = c.transform();
    const Quat inv = glm::inverse(bt.rotation());
    const Vec3 worldCenter = ct.transformPoint(c.center);
    return pose(inv * (worldCenter - bt.position()), inv * ct.rotation());
  }

  void rebuildBody(BodyRecord& body) {
    Rigidbody& rb = *body.rb;
    if (body.inWorld) world.removeRigidBody(body.body.get());
    body.inWorld = false;
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(body.children.size()));
    float friction = 0.6f, restitution = 0.0f;
    for (size_t i = 0; i < body.children.size(); ++i) {
      ColliderRecord& rec = *body.children[i];
      rec.bakedScale = rec.collider->transform().lossyScale();
      rec.shape = makeShape(*rec.collider, rec.bakedScale);
      rec.childIndex = static_cast<int>(i);
      compound->addChildShape(childPose(body, rec), rec.shape.get());
      if (i == 0) {
        friction = rec.collider->friction;
        restitution = rec.collider->bounciness;
      }
      rec.collider->transform().clearChanged();
    }
    // A lone collider on the body's own object with no offset needs no
    // compound: Bullet then runs its direct shape paths.
    const bool lone = body.children.size() == 1 && &body.children[0]->collider->object() == &rb.object() &&
                      body.children[0]->collider->center == Vec3(0.0f);
    body.compound = std::move(compound);
    body.direct = lone;
    body.body->setCollisionShape(lone ? body.children[0]->shape.get()
                                      : static_cast<btCollisionShape*>(body.compound.get()));
    body.body->setFriction(friction);
    body.body->setRestitution(restitution);
    applyMotionSettings(body);
    body.shapeDirty = false;
    if (!body.children.empty()) {
      const Transform& t = rb.transform();
      const btTransform tr = pose(t.position(), t.rotation());
      body.body->setWorldTransform(tr);
      body.body->setInterpolationWorldTransform(tr);
      world.addRigidBody(body.body.get(), layerBit(rb.object()), -1);
      body.inWorld = true;
      applyGravity(body);
      body.body->activate(true);
    }
  }

  void applyMotionSettings(BodyRecord& body) {
    Rigidbody& rb = *body.rb;
    btRigidBody& b = *body.body;
    if (rb.isKinematic_) {
      b.setCollisionFlags((b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                          ~btCollisionObject::CF_STATIC_OBJECT);
      b.setMassProps(0.0f, btVector3(0, 0, 0));
      b.setActivationState(DISABLE_DEACTIVATION);
      b.setLinearVelocity(btVector3(0, 0, 0));
      b.setAngularVelocity(btVector3(0, 0, 0));
    } else {
      b.setCollisionFlags(b.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
      btVector3 inertia(0, 0, 0);
      const float mass = std::max(rb.mass_, 1e-4f);
      if (body.compound && body.compound->getNumChildShapes() > 0) body.body->getCollisionShape()->calculateLocalInertia(mass, inertia);
      b.setMassProps(mass, inertia);
      if (b.getActivationState() == DISABLE_DEACTIVATION) b.forceActivationState(ACTIVE_TAG);
      b.activate(true);
    }
    b.setDamping(std::clamp(rb.drag, 0.0f, 1.0f), std::clamp(rb.angularDrag, 0.0f, 1.0f));
    b.setSleepingThresholds(settings->sleepLinearThreshold, settings->sleepAngularThreshold);
    b.updateInertiaTensor();
  }

  void applyGravity(BodyRecord& body) {
    const bool on = body.rb->useGravity_ && !body.rb->isKinematic_;
    body.body->setGravity(on ? toBt(settings->gravity) : btVector3(0, 0, 0));
  }

  void flush() {
    if (!dirtyColliders.empty()) {
      std::vector<Ref<Collider>> batch;
      batch.swap(dirtyColliders);
      for (const auto& ref : batch) {
        Collider* c = ref.get();
        if (!c || !c->record_) continue;
        auto& rec = *static_cast<ColliderRecord*>(c->record_);
        Rigidbody* want = desiredOwner(*c);
        const bool placed = rec.body || rec.object;
        const bool same = placed && (want ? rec.body && rec.body->rb == want : rec.object != nullptr);
        if (same) continue;
        detach(rec);
        if (want)
          attachToBody(rec, *static_cast<BodyRecord*>(want->record_));
        else
          attachStandalone(rec);
      }
    }
    if (dirtyShapes > 0) {
      for (auto& body : bodies)
        if (body->shapeDirty) rebuildBody(*body);
      dirtyShapes = 0;
    }
  }

  // ------------------------------------------------------------ poses

  void pushMovedPoses() {
    for (auto& bp : bodies) {
      BodyRecord& body = *bp;
      if (!body.inWorld) continue;
      // Velocities before the step give the contacts' relative speeds.
      if (body.body->isActive()) body.preVelocity = fromBt(body.body->getLinearVelocity());
      Transform& t = body.rb->transform();
      bool childMoved = false;
      for (ColliderRecord* rec : body.children) {
        Transform& ct = rec->collider->transform();
        if (!body.direct && &ct != &t && ct.hasChanged()) {
          body.compound->updateChildTransform(rec->childIndex, childPose(body, *rec), false);
          ct.clearChanged();
          childMoved = true;
        }
      }
      if (childMoved) body.compound->recalculateLocalAabb();
      if (!t.hasChanged()) continue;
      const btTransform tr = pose(t.position(), t.rotation());
      body.body->setWorldTransform(tr);
      if (!body.rb->isKinematic_) {
        // A teleport: no interpolation from the old pose, velocity kept.
        body.body->setInterpolationWorldTransform(tr);
        body.body->activate(true);
      }
      world.updateSingleAabb(body.body.get());
      t.clearChanged();
    }
    for (auto& rp : colliders) {
      ColliderRecord& rec = *rp;
      if (!rec.object) continue;
      Transform& t = rec.collider->transform();
      if (!t.hasChanged()) continue;
      rec.object->setWorldTransform(pose(t.position(), t.rotation()));
      world.updateSingleAabb(rec.object.get());
      t.clearChanged();
    }
  }

  void writeBackPoses() {
    movingBodies = 0;
    for (auto& bp : bodies) {
      BodyRecord& body = *bp;
      if (!body.inWorld) continue;
      if (body.rb->isKinematic_) {
        ++movingBodies;  // kinematic bodies never sleep
        continue;
      }
      const bool active = body.body->isActive();
      movingBodies += active || body.wasActive;
      if (active || body.wasActive) {
        const btTransform& tr = body.body->getWorldTransform();
        body.rb->transform().setWorldPoseFromSimulation(fromBt(tr.getOrigin()), fromBt(tr.getRotation()));
      }
      body.wasActive = active;
    }
  }

  // ------------------------------------------------------------ lookups

  Collider* colliderOf(const btCollisionObject* obj, int childIndex) const {
    if (!obj) return nullptr;
    const auto* tag = static_cast<const Tag*>(obj->getUserPointer());
    if (!tag) return nullptr;
    if (tag->standalone) return tag->standalone->collider;
    if (tag->body) {
      const auto& ch = tag->body->children;
      if (childIndex >= 0 && childIndex < static_cast<int>(ch.size())) return ch[static_cast<size_t>(childIndex)]->collider;
      if (!ch.empty()) return ch.front()->collider;
    }
    return nullptr;
  }

  Vec3 preVelocityOf(const Collider* c) const {
    const Rigidbody* rb = c ? c->attachedRigidbody() : nullptr;
    if (!rb || !rb->record_) return Vec3(0.0f);
    return static_cast<const BodyRecord*>(rb->record_)->preVelocity;
  }

  // ------------------------------------------------------------ events

  struct Event {
    enum Kind { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit } kind;
    Ref<Collider> self, other;
    Vec3 relativeVelocity{0.0f};
    std::vector<ContactPoint> contacts;
  };

  // Pairs are stamped with the step that last saw them touching. Only the
  // pairs seen in the previous step can end in this one, so the cost follows
  // the moving contacts, not the size of a sleeping tower.
  void collectEvents(std::vector<Event>& out) {
    ++stepStamp;
    std::vector<std::uint64_t> nowLive;
    // With every body asleep (or static) no contact can begin or end.
    const int n = movingBodies > 0 || !livePairs.empty() ? dispatcher.getNumManifolds() : 0;
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int points = m->getNumContacts();
      if (points == 0) continue;
      // Contacts among sleeping and static objects stay as they were.
      if (dormant(m->getBody0()) && dormant(m->getBody1())) continue;
      // One manifold holds the contacts of one pair of shapes (compounds get
      // one per child pair), so the first point names the colliders.
      const btManifoldPoint& first = m->getContactPoint(0);
      Collider* a = colliderOf(m->getBody0(), first.m_index0);
      Collider* b = colliderOf(m->getBody1(), first.m_index1);
      if (!a || !b || a == b) continue;
      const std::uint64_t key = pairKey(a, b);
      auto it = pairs.find(key);
      if (it == pairs.end()) {
        // A new touch starts only at real contact; a kept pair lives while its manifold has points.
        int deepest = 0;
        for (int j = 1; j < points; ++j)
          if (m->getContactPoint(j).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = j;
        const btManifoldPoint& p = m->getContactPoint(deepest);
        if (p.getDistance() > 0.001f) continue;
        Pair np{Ref<Collider>(a), Ref<Collider>(b), a->isTrigger || b->isTrigger, stepStamp};
        pairs.emplace(key, np);
        nowLive.push_back(key);
        const Vec3 va = preVelocityOf(a), vb = preVelocityOf(b);
        const Vec3 normalOnB = fromBt(p.m_normalWorldOnB);
        const Vec3 pa = fromBt(p.getPositionWorldOnA()), pb = fromBt(p.getPositionWorldOnB());
        if (np.trigger) {
          out.push_back({Event::TriggerEnter, np.a, np.b, {}, {}});
          out.push_back({Event::TriggerEnter, np.b, np.a, {}, {}});
        } else {
          out.push_back({Event::CollisionEnter, np.a, np.b, vb - va, {{pa, normalOnB, p.getDistance()}}});
          out.push_back({Event::CollisionEnter, np.b, np.a, va - vb, {{pb, -normalOnB, p.getDistance()}}});
        }
      } else if (it->second.lastSeen != stepStamp) {
        it->second.lastSeen = stepStamp;
        nowLive.push_back(key);
      }
    }
    for (const std::uint64_t key : livePairs) {
      auto it = pairs.find(key);
      if (it == pairs.end() || it->second.lastSeen == stepStamp) continue;
      Pair& p = it->second;
      if (dormantCollider(p.a.get()) && dormantCollider(p.b.get())) continue;  // fell asleep touching
      if (p.a && p.b) {
        const auto kind = p.trigger ? Event::TriggerExit : Event::CollisionExit;
        out.push_back({kind, p.a, p.b, {}, {}});
        out.push_back({kind, p.b, p.a, {}, {}});
      }
      pairs.erase(it);
    }
    livePairs.swap(nowLive);
    sweepPairs();
  }

  static void deliver(const Event& e) {
    Collider* self = e.self.get();
    Collider* other = e.other.get();
    if (!self || !other) return;
    Collision collision;
    collision.collider = other;
    collision.rigidbody = other->attachedRigidbody();
    collision.thisCollider = self;
    collision.relativeVelocity = e.relativeVelocity;
    collision.contacts = e.contacts;
    std::vector<Object*> receivers{&self->object()};
    if (Rigidbody* rb = self->attachedRigidbody(); rb && &rb->object() != &self->object())
      receivers.push_back(&rb->object());
    for (Object* o : receivers) {
      const Ref<Object> alive(o);
      std::vector<Ref<Component>> comps;
      for (const auto& c : o->components()) comps.emplace_back(c.get());
      for (const auto& ref : comps) {
        Component* c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (!e.other.get()) return;  // the other side went during a callback
        switch (e.kind) {
          case Event::CollisionEnter: c->onCollisionEnter(collision); break;
          case Event::CollisionExit: c->onCollisionExit(collision); break;
          case Event::TriggerEnter: c->onTriggerEnter(*other); break;
          case Event::TriggerExit: c->onTriggerExit(*other); break;
        }
      }
      if (!alive) return;
    }
  }
};

}  // namespace eng
