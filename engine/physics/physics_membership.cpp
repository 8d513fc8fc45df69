// Membership: which collider belongs to which body (the nearest enabled
// rigid body on its object or up its parents, else it is static), adding
// bodies and colliders, rebuilding a body's compound, and taking objects out
// of the world. Removal is batched: a removed component's Bullet object
// stays until the next flush, and a large batch leaves the broadphase in one
// pass over its pairs instead of one pass per object (which made removing a
// 1,000-block tower cost about 15 ms). Whatever rested on a removed or
// changed object is woken, so nothing is left floating.
#include <algorithm>

#include "engine/physics/physics_impl.h"
#include "engine/scene/engine.h"

namespace eng {

using namespace physics_detail;

namespace {
// Marks a retired object for the one-pass pair removal.
constexpr int kRetiredMark = 0x52e71;
// Below this many objects, Bullet's own per-object removal is as quick.
constexpr std::size_t kBatchRemoval = 16;
// How far around a changed object sleeping bodies are woken (m).
constexpr float kWakeMargin = 0.05f;

template <class Record>
void swapRemove(std::vector<std::unique_ptr<Record>>& list, Record& rec) {
  const std::size_t i = rec.index;
  if (i + 1 != list.size()) {
    std::swap(list[i], list.back());
    list[i]->index = i;
  }
  list.pop_back();
}
}  // namespace

PhysicsWorld::Impl::~Impl() {
  removeRetired();
  for (auto& rec : colliders) {
    if (rec->object) world.removeCollisionObject(rec->object.get());
    if (Collider* c = rec->collider) c->record_ = nullptr, c->owner_ = nullptr;
  }
  for (auto& body : bodies) {
    if (body->inWorld) world.removeRigidBody(body->body.get());
    if (Rigidbody* rb = body->rb) rb->record_ = nullptr;
  }
}

PhysicsWorld::Impl::BodyRecord& PhysicsWorld::Impl::addBody(Rigidbody& rb) {
  auto rec = std::make_unique<BodyRecord>();
  rb.transform().followForPhysics();
  rec->rb = &rb;
  rec->index = bodies.size();
  btRigidBody::btRigidBodyConstructionInfo ci(std::max(rb.mass_, 1e-4f), nullptr, nullptr);
  rec->body = std::make_unique<btRigidBody>(ci);
  rec->body->setFlags(rec->body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  rec->tag = {rec.get(), nullptr};
  rec->body->setUserPointer(&rec->tag);
  rec->body->setLinearVelocity(toBt(rb.pendingVelocity_));
  rec->body->setAngularVelocity(toBt(rb.pendingAngular_));
  rb.record_ = rec.get();
  markShapeDirty(*rec);
  bodies.push_back(std::move(rec));
  for (Collider* c : rb.object().getComponentsInChildren<Collider>())
    if (c->record_) dirtyColliders.emplace_back(c);
  return *bodies.back();
}

void PhysicsWorld::Impl::removeBody(BodyRecord& rec) {
  Rigidbody& rb = *rec.rb;
  rb.pendingVelocity_ = fromBt(rec.body->getLinearVelocity());
  rb.pendingAngular_ = fromBt(rec.body->getAngularVelocity());
  const std::vector<ColliderRecord*> children = rec.children;
  for (ColliderRecord* c : children) {
    detach(*c);
    dirtyColliders.emplace_back(c->collider);
  }
  if (rec.inWorld) {
    rec.body->setUserPointer(nullptr);
    Retired r;
    r.object = std::move(rec.body);
    r.rigidBody = true;
    r.compound = std::move(rec.compound);
    r.shapes = std::move(rec.staleShapes);
    retired.push_back(std::move(r));
  }
  rb.record_ = nullptr;
  swapRemove(bodies, rec);
}

PhysicsWorld::Impl::ColliderRecord& PhysicsWorld::Impl::addCollider(Collider& c) {
  auto rec = std::make_unique<ColliderRecord>();
  c.transform().followForPhysics();
  rec->collider = &c;
  rec->index = colliders.size();
  c.record_ = rec.get();
  colliders.push_back(std::move(rec));
  dirtyColliders.emplace_back(&c);
  return *colliders.back();
}

void PhysicsWorld::Impl::removeCollider(ColliderRecord& rec) {
  forgetPairs(rec);
  detach(rec);
  rec.collider->record_ = nullptr;
  swapRemove(colliders, rec);
}

void PhysicsWorld::Impl::markShapeDirty(BodyRecord& b) {
  b.shapeDirty = true;
  ++dirtyShapes;
}

Rigidbody* PhysicsWorld::Impl::desiredOwner(Collider& c) const {
  if (c.isTrigger) return nullptr;
  for (Object* o = &c.object(); o; o = o->parent())
    for (const auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->record_) return rb;
  return nullptr;
}

void PhysicsWorld::Impl::detach(ColliderRecord& rec) {
  if (rec.body) {
    auto& list = rec.body->children;
    list.erase(std::remove(list.begin(), list.end(), &rec), list.end());
    // The body's compound still points at the shape until it is rebuilt.
    if (rec.shape) rec.body->staleShapes.push_back(std::move(rec.shape));
    markShapeDirty(*rec.body);
    rec.body = nullptr;
    rec.childIndex = -1;
  }
  if (rec.object) {
    rec.object->setUserPointer(nullptr);
    Retired r;
    r.object = std::move(rec.object);
    r.compound = std::move(rec.holder);
    if (rec.shape) r.shapes.push_back(std::move(rec.shape));
    retired.push_back(std::move(r));
  }
  if (Collider* c = rec.collider) c->owner_ = nullptr;
}

void PhysicsWorld::Impl::attachStandalone(ColliderRecord& rec) {
  Collider& c = *rec.collider;
  Transform& t = c.transform();
  rec.bakedScale = t.lossyScale();
  rec.shape = makeShape(c, rec.bakedScale);
  rec.object = std::make_unique<btCollisionObject>();
  if (c.center == Vec3(0.0f)) {
    rec.object->setCollisionShape(rec.shape.get());
  } else {
    rec.holder = std::make_unique<btCompoundShape>(false, 1);
    rec.holder->addChildShape(
        btTransform(btQuaternion::getIdentity(), toBt(c.center * rec.bakedScale)), rec.shape.get());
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

void PhysicsWorld::Impl::attachToBody(ColliderRecord& rec, BodyRecord& body) {
  rec.body = &body;
  body.children.push_back(&rec);
  markShapeDirty(body);
  rec.collider->owner_ = body.rb;
}

btTransform PhysicsWorld::Impl::childPose(const BodyRecord& body, ColliderRecord& rec) const {
  Collider& c = *rec.collider;
  const Transform& bt = body.rb->transform();
  const Transform& ct = c.transform();
  const Quat inv = glm::inverse(bt.rotation());
  const Vec3 worldCenter = ct.transformPoint(c.center);
  return pose(inv * (worldCenter - bt.position()), inv * ct.rotation());
}

void PhysicsWorld::Impl::rebuildBody(BodyRecord& body) {
  Rigidbody& rb = *body.rb;
  if (body.inWorld) {
    wakeAround(*body.body);
    world.removeRigidBody(body.body.get());
  }
  body.inWorld = false;
  auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(body.children.size()));
  float friction = 0.6f, restitution = 0.0f;
  for (size_t i = 0; i < body.children.size(); ++i) {
    ColliderRecord& rec = *body.children[i];
    rec.bakedScale = rec.collider->transform().lossyScale();
    if (rec.shape) body.staleShapes.push_back(std::move(rec.shape));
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
  const bool lone = body.children.size() == 1 &&
                    &body.children[0]->collider->object() == &rb.object() &&
                    body.children[0]->collider->center == Vec3(0.0f);
  body.body->setCollisionShape(lone ? body.children[0]->shape.get()
                                    : static_cast<btCollisionShape*>(compound.get()));
  body.compound = std::move(compound);  // the old one goes now that nothing points at it
  body.staleShapes.clear();
  body.direct = lone;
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

void PhysicsWorld::Impl::applyMotionSettings(BodyRecord& body) {
  Rigidbody& rb = *body.rb;
  btRigidBody& b = *body.body;
  if (rb.isKinematic_) {
    b.setMassProps(0.0f, btVector3(0, 0, 0));
    // setMassProps(0) marks the body static, and Bullet never lets a static
    // body sleep (nor the bodies it touches): it is kinematic, not static.
    b.setCollisionFlags((b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                        ~btCollisionObject::CF_STATIC_OBJECT);
    // A kinematic body that code leaves alone may sleep like any other: an
    // always-awake one would keep every body that touches it awake (a frozen
    // block in a tower kept the whole tower simulating). Moving it wakes it.
    if (b.getActivationState() == DISABLE_DEACTIVATION) b.forceActivationState(ACTIVE_TAG);
    b.activate(true);
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
  } else {
    b.setCollisionFlags(b.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    btVector3 inertia(0, 0, 0);
    const float mass = std::max(rb.mass_, 1e-4f);
    if (body.compound && body.compound->getNumChildShapes() > 0)
      body.body->getCollisionShape()->calculateLocalInertia(mass, inertia);
    b.setMassProps(mass, inertia);
    if (b.getActivationState() == DISABLE_DEACTIVATION) b.forceActivationState(ACTIVE_TAG);
    b.activate(true);
  }
  b.setDamping(std::clamp(rb.drag, 0.0f, 1.0f), std::clamp(rb.angularDrag, 0.0f, 1.0f));
  b.setSleepingThresholds(settings->sleepLinearThreshold, settings->sleepAngularThreshold);
  b.updateInertiaTensor();
}

void PhysicsWorld::Impl::applyGravity(BodyRecord& body) {
  const bool on = body.rb->useGravity_ && !body.rb->isKinematic_;
  body.body->setGravity(on ? toBt(settings->gravity) : btVector3(0, 0, 0));
}

void PhysicsWorld::Impl::flush() {
  if (!dirtyColliders.empty()) {
    std::vector<Ref<Collider>> batch;
    batch.swap(dirtyColliders);
    for (const auto& ref : batch) {
      Collider* c = ref.get();
      if (!c || !c->record_) continue;
      auto& rec = *static_cast<ColliderRecord*>(c->record_.get());
      Rigidbody* want = desiredOwner(*c);
      const bool placed = rec.body || rec.object;
      const bool same = placed && (want ? rec.body && rec.body->rb == want : rec.object != nullptr);
      if (same) continue;
      detach(rec);
      if (want)
        attachToBody(rec, *static_cast<BodyRecord*>(want->record_.get()));
      else
        attachStandalone(rec);
    }
  }
  if (dirtyShapes > 0) {
    for (auto& body : bodies)
      if (body->shapeDirty) rebuildBody(*body);
    dirtyShapes = 0;
  }
  removeRetired();
}

void PhysicsWorld::Impl::removeRetired() {
  if (retired.empty()) return;
  for (const Retired& r : retired) wakeAround(*r.object);
  btOverlappingPairCache* cache = broadphase.m_paircache;
  btNullPairCache none;
  const bool batch = retired.size() >= kBatchRemoval;
  if (batch) {
    // One pass drops every pair of the batch; Bullet's per-object clean-up,
    // which walks all pairs each time, then has nothing left to do.
    for (const Retired& r : retired) r.object->setUserIndex3(kRetiredMark);
    struct DropRetired : btOverlapCallback {
      static bool retiredProxy(const btBroadphaseProxy* p) {
        return static_cast<const btCollisionObject*>(p->m_clientObject)->getUserIndex3() ==
               kRetiredMark;
      }
      bool processOverlap(btBroadphasePair& pair) override {
        return retiredProxy(pair.m_pProxy0) || retiredProxy(pair.m_pProxy1);
      }
    } drop;
    cache->processAllOverlappingPairs(&drop, &dispatcher);
    broadphase.m_paircache = &none;
  }
  for (const Retired& r : retired) {
    if (r.rigidBody)
      world.removeRigidBody(static_cast<btRigidBody*>(r.object.get()));
    else
      world.removeCollisionObject(r.object.get());
  }
  if (batch) broadphase.m_paircache = cache;
  retired.clear();
  activity = true;
}

void PhysicsWorld::Impl::wakeAround(const btCollisionObject& o) {
  const btBroadphaseProxy* h = o.getBroadphaseHandle();
  if (!h) return;
  const btVector3 margin(kWakeMargin, kWakeMargin, kWakeMargin);
  struct Waker : btBroadphaseAabbCallback {
    const btCollisionObject* self = nullptr;
    bool process(const btBroadphaseProxy* p) override {
      auto* other = static_cast<btCollisionObject*>(p->m_clientObject);
      if (other != self && !other->isStaticOrKinematicObject()) other->activate(true);
      return true;
    }
  } waker;
  waker.self = &o;
  broadphase.aabbTest(h->m_aabbMin - margin, h->m_aabbMax + margin, waker);
  activity = true;
}

}  // namespace eng
