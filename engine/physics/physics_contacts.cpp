// Contacts: which collider pairs touch, read from Bullet's manifolds after a
// step, turned into enter and exit events, and delivered to every enabled
// component on the collider's object and on its body's object.
#include <algorithm>

#include "engine/physics/physics_impl.h"
#include "engine/scene/object.h"

namespace eng {

using namespace physics_detail;

namespace {
// Fills the hole with the last key and pops the end, so nothing is shifted but the list's order is
// not kept. A key that isn't there is ignored.
void removeKey(std::vector<PairKey>& keys, const PairKey& key) {
  auto it = std::find(keys.begin(), keys.end(), key);
  if (it != keys.end()) {
    *it = keys.back();
    keys.pop_back();
  }
}
}  // namespace

// The record pointer is stored untyped, so this cast holds only while addCollider is what fills
// it. Null comes back for a null collider and for one that has no record.
PhysicsWorld::Impl::ColliderRecord* PhysicsWorld::Impl::recordOf(const Collider* c) {
  return c ? static_cast<ColliderRecord*>(c->record_.get()) : nullptr;
}

// A kinematic body counts as dormant only once it sleeps, because code may move it at any step.
bool PhysicsWorld::Impl::dormant(const btCollisionObject* o) {
  return (o->isStaticObject() && !o->isKinematicObject()) ||
         o->getActivationState() == ISLAND_SLEEPING;
}

// A standalone collider has a Bullet object of its own; one in a compound shares its body's, which
// counts only while that body is in the world.
const btCollisionObject* PhysicsWorld::Impl::objectOf(const Collider* c) {
  const ColliderRecord* rec = recordOf(c);
  if (!rec) return nullptr;
  if (rec->object) return rec->object.get();
  return rec->body && rec->body->inWorld ? rec->body->body.get() : nullptr;
}

// A collider with no Bullet object is not dormant, so collectEvents ends its pair instead of
// keeping it.
bool PhysicsWorld::Impl::dormantCollider(const Collider* c) {
  const btCollisionObject* o = objectOf(c);
  return o && dormant(o);
}

// Goes through the Tag in the user pointer. Detaching or removing clears that pointer, so a
// retired object names no collider.
Collider* PhysicsWorld::Impl::colliderOf(const btCollisionObject* obj, int childIndex) const {
  if (!obj) return nullptr;
  const auto* tag = static_cast<const Tag*>(obj->getUserPointer());
  if (!tag) return nullptr;
  if (tag->standalone) return tag->standalone->collider;
  if (tag->body) {
    const auto& ch = tag->body->children;
    if (childIndex >= 0 && childIndex < static_cast<int>(ch.size()))
      return ch[static_cast<size_t>(childIndex)]->collider;
    // An index outside the list falls back to the first child, which is the right one when the
    // body uses its lone child's shape directly.
    if (!ch.empty()) return ch.front()->collider;
  }
  return nullptr;
}

Vec3 PhysicsWorld::Impl::preVelocityOf(const Collider* c) const {
  const Rigidbody* rb = c ? c->attachedRigidbody() : nullptr;
  if (!rb || !rb->record_) return Vec3(0.0f);
  return static_cast<const BodyRecord*>(rb->record_.get())->preVelocity;
}

// Orders the handles by index, then generation, so both argument orders give one key: index 7 with
// index 3 becomes {3, 7} either way.
PairKey PhysicsWorld::Impl::pairKey(const Collider* a, const Collider* b) {
  HandleId x = a->handle(), y = b->handle();
  if (x.index > y.index || (x.index == y.index && x.generation > y.generation)) std::swap(x, y);
  return {x, y};
}

void PhysicsWorld::Impl::forgetPairs(ColliderRecord& rec) {
  for (const PairKey& key : rec.pairs) {
    auto it = pairs.find(key);
    if (it == pairs.end()) continue;
    const Collider* self = rec.collider;
    const Collider* other = it->second.a.get() == self ? it->second.b.get() : it->second.a.get();
    // Skipping `rec` itself keeps the list being looped over unchanged. The key may stay in
    // livePairs, where collectEvents passes over it once the map entry is gone.
    if (ColliderRecord* o = recordOf(other); o && o != &rec) removeKey(o->pairs, key);
    pairs.erase(it);
  }
  rec.pairs.clear();
}

void PhysicsWorld::Impl::wakeWhatMovingBodiesTouch() {
  if (movingBodies == 0) return;
  // Moving: awake, not about to sleep, and faster than a settling creep.
  constexpr float kMoving2 = 0.05f * 0.05f;
  auto moving = [](const btCollisionObject* o) {
    const auto* b = btRigidBody::upcast(o);
    // Speeds are compared squared: 0.04 gives 0.0016, under the limit of 0.0025, and so does not
    // count as moving.
    return b && !b->isStaticOrKinematicObject() && b->getActivationState() == ACTIVE_TAG &&
           (b->getLinearVelocity().length2() > kMoving2 ||
            b->getAngularVelocity().length2() > kMoving2);
  };
  // Resting: asleep, or just taken out of its sleep into the moving island.
  auto resting = [](const btCollisionObject* o) {
    if (o->isStaticOrKinematicObject()) return false;
    if (o->getActivationState() == ISLAND_SLEEPING) return true;
    const auto* tag = static_cast<const Tag*>(o->getUserPointer());
    return o->getActivationState() == WANTS_DEACTIVATION && tag && tag->body &&
           tag->body->wasAsleep;
  };
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    // A manifold without points only means that the bounds overlap, not that the shapes touch.
    if (m->getNumContacts() == 0) continue;
    auto* a = const_cast<btCollisionObject*>(m->getBody0());
    auto* b = const_cast<btCollisionObject*>(m->getBody1());
    if (resting(b) && moving(a))
      b->activate(true);
    else if (resting(a) && moving(b))
      a->activate(true);
  }
}

void PhysicsWorld::Impl::collectEvents(std::vector<Event>& out) {
  // Advancing the stamp first makes every known pair stale until a manifold in this pass refreshes
  // it.
  ++stepStamp;
  std::vector<PairKey> nowLive;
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
    const PairKey key = pairKey(a, b);
    auto it = pairs.find(key);
    // The smallest distance is the deepest, negative meaning overlap. Distances of 0.004 and
    // -0.002 pick the second point and start a pair; 0.004 alone starts none, and the next step
    // looks again.
    if (it == pairs.end()) {
      // A new touch starts only at real contact; a kept pair lives while its manifold has points.
      int deepest = 0;
      for (int j = 1; j < points; ++j)
        if (m->getContactPoint(j).getDistance() < m->getContactPoint(deepest).getDistance())
          deepest = j;
      const btManifoldPoint& p = m->getContactPoint(deepest);
      if (p.getDistance() > 0.001f) continue;
      // The trigger flag is fixed here, so the exit event matches the enter event even if
      // isTrigger changes in between.
      Pair np{Ref<Collider>(a), Ref<Collider>(b), a->isTrigger || b->isTrigger, stepStamp};
      pairs.emplace(key, np);
      recordOf(a)->pairs.push_back(key);
      recordOf(b)->pairs.push_back(key);
      nowLive.push_back(key);
      // Each side gets the other's velocity relative to its own: if `a` falls at -4 onto a static
      // `b`, `a` is told +4 and `b` -4.
      const Vec3 va = preVelocityOf(a), vb = preVelocityOf(b);
      // Bullet's normal points from B towards A, so `a` gets it as it is and `b` gets it negated.
      const Vec3 normalOnB = fromBt(p.m_normalWorldOnB);
      const Vec3 pa = fromBt(p.getPositionWorldOnA()), pb = fromBt(p.getPositionWorldOnB());
      if (np.trigger) {
        out.push_back({Event::TriggerEnter, np.a, np.b, {}, {}});
        out.push_back({Event::TriggerEnter, np.b, np.a, {}, {}});
      } else {
        out.push_back(
            {Event::CollisionEnter, np.a, np.b, vb - va, {{pa, normalOnB, p.getDistance()}}});
        out.push_back(
            {Event::CollisionEnter, np.b, np.a, va - vb, {{pb, -normalOnB, p.getDistance()}}});
      }
    } else if (it->second.lastSeen != stepStamp) {
      it->second.lastSeen = stepStamp;
      nowLive.push_back(key);
    }
  }
  // Whatever was live after the previous step and has not been stamped in this one has either
  // ended or gone dormant.
  for (const PairKey& key : livePairs) {
    auto it = pairs.find(key);
    if (it == pairs.end() || it->second.lastSeen == stepStamp) continue;
    Pair& p = it->second;
    if (dormantCollider(p.a.get()) && dormantCollider(p.b.get())) {
      nowLive.push_back(key);  // fell asleep touching: still a pair, watched until one wakes
      continue;
    }
    const auto kind = p.trigger ? Event::TriggerExit : Event::CollisionExit;
    out.push_back({kind, p.a, p.b, {}, {}});
    out.push_back({kind, p.b, p.a, {}, {}});
    // Both records drop the key before the erase, which ends the life of `p`.
    if (ColliderRecord* ra = recordOf(p.a.get())) removeKey(ra->pairs, key);
    if (ColliderRecord* rb = recordOf(p.b.get())) removeKey(rb->pairs, key);
    pairs.erase(it);
  }
  livePairs.swap(nowLive);
}

void PhysicsWorld::Impl::deliver(const Event& e) {
  Collider* self = e.self.get();
  Collider* other = e.other.get();
  if (!self || !other) return;
  Collision collision;
  collision.collider = other;
  collision.rigidbody = other->attachedRigidbody();
  collision.thisCollider = self;
  collision.relativeVelocity = e.relativeVelocity;
  collision.contacts = e.contacts;
  // The collider's own object hears first, then its body's object if that is a different one.
  std::vector<Object*> receivers{&self->object()};
  if (Rigidbody* rb = self->attachedRigidbody(); rb && &rb->object() != &self->object())
    receivers.push_back(&rb->object());
  for (Object* o : receivers) {
    const Ref<Object> alive(o);
    // Callbacks may add or remove components, so the loop runs over a copy of weak references, not
    // the live list.
    std::vector<Ref<Component>> comps;
    for (const auto& c : o->components()) comps.emplace_back(c.get());
    for (const auto& ref : comps) {
      Component* c = ref.get();
      if (!c || !c->isActiveAndEnabled()) continue;
      if (!e.other.get()) return;  // the other side went during a callback
      switch (e.kind) {
        case Event::CollisionEnter:
          c->onCollisionEnter(collision);
          break;
        case Event::CollisionExit:
          c->onCollisionExit(collision);
          break;
        case Event::TriggerEnter:
          c->onTriggerEnter(*other);
          break;
        case Event::TriggerExit:
          c->onTriggerExit(*other);
          break;
      }
    }
    // A callback may have destroyed the receiver; delivery then stops, and the body's object is
    // not told.
    if (!alive) return;
  }
}

}  // namespace eng
