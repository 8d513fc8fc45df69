// The physics world's public side: stepping, membership calls from the
// components, and queries (ray casts, sphere overlaps).
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/physics/physics_impl.h"
#include "engine/scene/engine.h"

// Bullet's global deactivation time (seconds below the sleep thresholds).
extern btScalar gDeactivationTime;

namespace eng {

using namespace physics_detail;

// ---------------------------------------------------------------- world

PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(engine),
      impl_(std::make_unique<Impl>()),
      hookId_(engine.addHook(FramePhase::FixedStep,
                             [this] { step(static_cast<float>(engine_.time().fixedDeltaTime)); })) {
  // Impl borrows the settings rather than copying them. settings_ is declared before impl_, so it
  // outlives the pointer.
  impl_->settings = &settings_;
  impl_->world.setGravity(toBt(settings_.gravity));
  // Stacks drift sideways when every pass visits the contacts in the same
  // order with one friction direction; a shuffled order (every eighth pass,
  // ShufflingSolver) and two friction directions, kept from step to step,
  // keep a 10-high tower within a few millimetres. (SOLVER_SIMD would change
  // nothing: Debian's Bullet has scalar row solvers only.)
  impl_->world.getSolverInfo().m_solverMode = SOLVER_USE_WARMSTARTING | SOLVER_RANDMIZE_ORDER |
                                              SOLVER_USE_2_FRICTION_DIRECTIONS |
                                              SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
  // This is a global of the Bullet library, shared by all worlds in the process, so step() writes
  // it again before stepping.
  gDeactivationTime = settings_.sleepTime;
}

PhysicsWorld::~PhysicsWorld() {
  // The hook's lambda captures this, so it has to be gone before the members are destroyed.
  engine_.removeHook(hookId_);
}

// The defaults, 6 and 1, give 7 passes. The floor of 1 keeps the solver running when both counts
// are zero or their sum is negative.
int PhysicsWorld::bulletIterations(const PhysicsSettings& s) {
  // Bullet's impulse solver has one kind of pass: it makes both counts.
  return std::max(1, s.defaultSolverIterations + s.defaultSolverVelocityIterations);
}

PhysicsWorld& PhysicsWorld::of(Engine& engine) {
  return engine.service<PhysicsWorld>();
}

// Membership is settled first because pushMovedPoses skips bodies that are not in the world; in
// the other order, a body entering now would miss its pose push.
void PhysicsWorld::sync() {
  impl_->flush();
  impl_->pushMovedPoses();
}

void PhysicsWorld::step(float seconds) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  Impl& m = *impl_;
  if (m.quiet()) {
    // Everything sleeps and nothing was touched: Bullet's step would change
    // no pose and no contact, and it still walks every pair and island (a
    // sleeping tower of 144 blocks cost 0.05 ms a step). It is skipped.
    lastBulletMs_ = 0.0;
    lastStepMs_ = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return;
  }
  sync();
  m.activity = false;
  m.lastCodeMoves = Transform::codeMoveCount();
  btContactSolverInfo& info = m.world.getSolverInfo();
  info.m_numIterations = bulletIterations(settings_);
  info.m_leastSquaresResidualThreshold = kSolverResidual;
  gDeactivationTime = settings_.sleepTime;
  const auto t1 = Clock::now();
  m.world.stepSimulation(seconds, 0, seconds);
  const auto t2 = Clock::now();
  m.writeBackPoses();
  m.wakeWhatMovingBodiesTouch();
  std::vector<Impl::Event> events;
  m.collectEvents(events);
  for (const auto& e : events) Impl::deliver(e);
  // Poses written back above count as the simulation's, not code's.
  m.lastCodeMoves = Transform::codeMoveCount();
  const auto t3 = Clock::now();
  lastBulletMs_ = std::chrono::duration<double, std::milli>(t2 - t1).count();
  lastStepMs_ = std::chrono::duration<double, std::milli>(t3 - t0).count();
}

// True when a step can be skipped. movingBodies still counts a dynamic body in the step where it
// falls asleep, so Bullet runs once more before the world goes quiet. The move count is a static
// of Transform, not a count of this world's bodies.
bool PhysicsWorld::Impl::quiet() const {
  return movingBodies == 0 && !activity && dirtyShapes == 0 && dirtyColliders.empty() &&
         retired.empty() && Transform::codeMoveCount() == lastCodeMoves;
}

int PhysicsWorld::bodyCount() const {
  return static_cast<int>(impl_->bodies.size());
}

int PhysicsWorld::awakeBodyCount() const {
  int n = 0;
  // Records not yet in the world are left out, though bodyCount() includes them; awake kinematic
  // bodies count.
  for (const auto& b : impl_->bodies) n += b->inWorld && b->body->isActive();
  return n;
}

// ---------------------------------------------------------------- membership

void PhysicsWorld::onRigidbodyEnabled(Rigidbody& rb) {
  // An existing record means the body is already registered, so enabling it twice adds nothing.
  if (!rb.record_) impl_->addBody(rb);
}

void PhysicsWorld::onRigidbodyDisabled(Rigidbody& rb) {
  if (auto* rec = static_cast<Impl::BodyRecord*>(rb.record_.get())) impl_->removeBody(*rec);
}

void PhysicsWorld::onColliderEnabled(Collider& c) {
  if (!c.record_) impl_->addCollider(c);
}

void PhysicsWorld::onColliderDisabled(Collider& c) {
  if (auto* rec = static_cast<Impl::ColliderRecord*>(c.record_.get())) impl_->removeCollider(*rec);
}

// A collider that belongs to a body is rebuilt through that body's shape. A free one leaves the
// world at once and waits in dirtyColliders, which also stops quiet() from skipping the next step.
void PhysicsWorld::onColliderShapeChanged(Collider& c) {
  auto* rec = static_cast<Impl::ColliderRecord*>(c.record_.get());
  if (!rec) return;
  if (rec->body) {
    impl_->markShapeDirty(*rec->body);
  } else {
    impl_->detach(*rec);
    impl_->dirtyColliders.emplace_back(&c);
  }
}

void PhysicsWorld::noteActivity() {
  impl_->activity = true;
}

// Applies a changed mass, gravity setting or kinematic switch at once to a body in the world.
// Activity is flagged even without a record.
void PhysicsWorld::onRigidbodyChanged(Rigidbody& rb) {
  impl_->activity = true;
  auto* rec = static_cast<Impl::BodyRecord*>(rb.record_.get());
  if (!rec) return;
  if (!rec->inWorld) {
    impl_->markShapeDirty(*rec);
    return;
  }
  // Bullet wants a body out of the world while its kind changes; what rests
  // on it is woken (it may now be held still, or move differently).
  impl_->wakeAround(*rec->body);
  // Removal ends the body's contact pairs, so the neighbours are woken before it.
  impl_->world.removeRigidBody(rec->body.get());
  impl_->applyMotionSettings(*rec);
  // The group is the body's own layer bit; the mask of -1 has all bits set, so this side accepts
  // every layer.
  impl_->world.addRigidBody(rec->body.get(), layerBit(rb.object()), -1);
  // addRigidBody gives a dynamic body the world's gravity, so the body's own setting has to be
  // applied afterwards.
  impl_->applyGravity(*rec);
}

// ---------------------------------------------------------------- queries

float PhysicsWorld::Impl::rayReach(const Vec3& origin, float maxDistance) {
  // A ray goes no further than the farthest corner of what the world holds.
  btVector3 lo, hi;
  broadphase.getBroadphaseAabb(lo, hi);
  float far = 0.0f;
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 c(corner & 1 ? hi.x() : lo.x(), corner & 2 ? hi.y() : lo.y(),
                 corner & 4 ? hi.z() : lo.z());
    far = std::max(far, glm::length(c - origin));
  }
  return std::min({maxDistance, far + 1.0f, 1e6f});
}

namespace {
/// Where a ray from `a` to `b` (in a box's own frame) enters the box, as a
/// fraction of the way, and the face's normal. A ray that starts inside the
/// box does not hit it.
bool EnterBox(const btVector3& a, const btVector3& b, const btVector3& half, btScalar& fraction,
              btVector3& normal) {
  const btVector3 d = b - a;
  btScalar enter = 0, leave = 1;
  int face = -1;
  btScalar side = 0;
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(d[k]) < 1e-12f) {
      if (a[k] < -half[k] || a[k] > half[k]) return false;
      continue;
    }
    btScalar n = (-half[k] - a[k]) / d[k], f = (half[k] - a[k]) / d[k];
    btScalar s = -1;  // going up the axis, it enters through the lower face
    if (n > f) std::swap(n, f), s = 1;
    if (n > enter) enter = n, face = k, side = s;
    leave = std::min(leave, f);
    if (enter > leave) return false;
  }
  if (face < 0) return false;
  fraction = enter;
  normal = btVector3(0, 0, 0);
  normal[face] = side;
  return true;
}

/// A ray's result that crosses boxes exactly and leaves other shapes to
/// Bullet. Bullet casts a ray onto a box by a sub-simplex search that is only
/// near: a ray that crossed a turned box's bounds without touching it was
/// reported as hitting it hundreds of metres away (and a shot aimed past a
/// tower's edge flew there), and a hit on a box could be 20 cm off its face.
template <class Base>
struct ExactBoxes : Base {
  using Base::Base;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!Base::needsCollision(proxy)) return false;
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
      cross(o, o->getWorldTransform(), *static_cast<const btBoxShape*>(shape), -1);
      return false;
    }
    if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return true;
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
      if (compound->getChildShape(i)->getShapeType() != BOX_SHAPE_PROXYTYPE) return true;
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
      cross(o, o->getWorldTransform() * compound->getChildTransform(i),
            *static_cast<const btBoxShape*>(compound->getChildShape(i)), i);
    return false;
  }
  void cross(const btCollisionObject* o, const btTransform& t, const btBoxShape& box,
             int child) const {
    btScalar fraction;
    btVector3 normal;
    if (!EnterBox(t.invXform(this->m_rayFromWorld), t.invXform(this->m_rayToWorld),
                  box.getHalfExtentsWithMargin(), fraction, normal) ||
        fraction > this->m_closestHitFraction)
      return;
    btCollisionWorld::LocalShapeInfo part{-1, child};
    btCollisionWorld::LocalRayResult r(o, &part, t.getBasis() * normal, fraction);
    // The query is const to Bullet; the result it fills is this object's own.
    const_cast<ExactBoxes*>(this)->addSingleResult(r, true);
  }
};

struct ClosestWithChild : ExactBoxes<btCollisionWorld::ClosestRayResultCallback> {
  using ExactBoxes::ExactBoxes;
  int child = -1;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // Bullet reports a hit here only if it is nearer than the last, so overwriting leaves the
    // child of the nearest one. A shape without parts gives -1.
    child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
  }
};

struct AllWithChild : ExactBoxes<btCollisionWorld::AllHitsRayResultCallback> {
  using ExactBoxes::ExactBoxes;
  btAlignedObjectArray<int> children;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // Pushed once per call, as the base class does with its own arrays, so children[i] belongs to
    // m_collisionObjects[i].
    children.push_back(r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
    return AllHitsRayResultCallback::addSingleResult(r, normalInWorldSpace);
  }
};

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe = nullptr;
  std::vector<std::pair<const btCollisionObject*, int>> hits;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Bullet also reports points that are close but still apart; a positive distance means no
    // touch yet.
    if (cp.getDistance() > 0.0f) return 0;
    // The probe can arrive on either side of the pair, so the hit is the other object, with the
    // child index from that same side.
    if (w0->getCollisionObject() == probe)
      hits.emplace_back(w1->getCollisionObject(), index1);
    else
      hits.emplace_back(w0->getCollisionObject(), index0);
    return 0;
  }
};
}  // namespace

bool PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                           float maxDistance, unsigned layerMask) {
  sync();
  const float len = glm::length(direction);
  if (len < 1e-9f || maxDistance <= 0.0f) return false;
  const float reach = impl_->rayReach(origin, maxDistance);
  const btVector3 from = toBt(origin), to = toBt(origin + direction / len * reach);
  ClosestWithChild cb(from, to);
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = static_cast<int>(layerMask);
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  hit.point = fromBt(cb.m_hitPointWorld);
  hit.normal = glm::normalize(fromBt(cb.m_hitNormalWorld));
  hit.distance = cb.m_closestHitFraction * reach;
  hit.collider = impl_->colliderOf(cb.m_collisionObject, cb.child);
  hit.rigidbody = hit.collider ? hit.collider->attachedRigidbody() : nullptr;
  return hit.collider != nullptr;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction,
                                                 float maxDistance, unsigned layerMask) {
  sync();
  std::vector<RaycastHit> out;
  const float len = glm::length(direction);
  if (len < 1e-9f || maxDistance <= 0.0f) return out;
  const float dist = impl_->rayReach(origin, maxDistance);
  const btVector3 from = toBt(origin), to = toBt(origin + direction / len * dist);
  AllWithChild cb(from, to);
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = static_cast<int>(layerMask);
  impl_->world.rayTest(from, to, cb);
  for (int i = 0; i < cb.m_collisionObjects.size(); ++i) {
    RaycastHit h;
    h.point = fromBt(cb.m_hitPointWorld[i]);
    h.normal = glm::normalize(fromBt(cb.m_hitNormalWorld[i]));
    h.distance = cb.m_hitFractions[i] * dist;
    h.collider = impl_->colliderOf(cb.m_collisionObjects[i], cb.children[i]);
    h.rigidbody = h.collider ? h.collider->attachedRigidbody() : nullptr;
    if (h.collider) out.push_back(h);
  }
  return out;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& center, float radius,
                                                   unsigned layerMask) {
  sync();
  std::vector<Collider*> out;
  if (radius <= 0.0f) return out;
  // The probe is not added to the world and holds just a pointer to the sphere, so both must live
  // until contactTest returns.
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
  OverlapCollector cb;
  cb.probe = &probe;
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = static_cast<int>(layerMask);
  impl_->world.contactTest(&probe, cb);
  for (const auto& [obj, index] : cb.hits) {
    Collider* c = impl_->colliderOf(obj, index);
    // Several contact points can name the same collider, so repeats are dropped; the result keeps
    // the order of first contact.
    if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

}  // namespace eng
