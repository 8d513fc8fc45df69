// The lifecycle of objects and components: waking, enabling and disabling
// as activation changes, creating and cloning objects, destruction at the
// end of the frame or at once, survival across scene loads, and lookups.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/engine.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace eng {

// ---------------------------------------------------------------- lifecycle

bool Engine::isLive(const Object& o) const {
  // An object whose tree belongs to no scene yet counts as not live, and so does one in a dormant
  // scene, whatever its active flags say. Waking and enabling both depend on this test.
  if (!o.activeInHierarchy_) return false;
  const Scene* s = o.scene();
  return s && !s->dormant_;
}

void Engine::onComponentAttached(Component& c) {
  if (!isLive(c.object())) return;
  if (awakeSuspend_ > 0)
    pendingAwakes_.push_back(Ref<Component>(&c));
  else
    awakeComponent(c);
}

void Engine::resumeAwakes() {
  // Suspensions nest, so the queue drains when the outermost one ends. With a count of 2, the
  // first call leaves 1 and returns, and the second reaches 0 and wakes the components.
  if (--awakeSuspend_ > 0) return;
  awakeSuspend_ = 0;
  while (!pendingAwakes_.empty()) {
    // Swapping the batch out lets an awake clone a tree of its own: the nested resumeAwakes drains
    // what that clone queued and leaves this batch alone. The outer loop picks up whatever is
    // queued meanwhile.
    std::vector<Ref<Component>> batch;
    batch.swap(pendingAwakes_);
    // Things may have changed since queueing: an earlier awake in the batch can destroy, wake or
    // deactivate a later entry. One skipped as not live stays unawoken, and refreshLife wakes it
    // when its object goes live.
    for (const Ref<Component>& ref : batch)
      if (Component* c = ref.get(); c && !c->awoken_ && isLive(c->object())) awakeComponent(*c);
  }
}

void Engine::awakeComponent(Component& c) {
  if (c.awoken_) return;
  // Set before the hook, so an awake that toggles activation on its own object can't be entered a
  // second time.
  c.awoken_ = true;
  const Ref<Component> self(&c);
  c.awake();
  // The awake may have freed, disabled or deactivated this component, so `self` is tested before
  // any member of `c` is read.
  if (self && c.enabled_ && !c.destroying_ && isLive(c.object())) enableComponent(c);
}

void Engine::enableComponent(Component& c) {
  if (c.enableCalled_) return;
  // This flag pairs onEnable with onDisable: a repeated enable, or a disable without an earlier
  // enable, returns at the top and leaves the slots alone.
  c.enableCalled_ = true;
  c.updateSlot_ = static_cast<int>(updating_.size());
  updating_.push_back(&c);
  if (!c.started_) pendingStarts_.push_back(Ref<Component>(&c));
  if (c.listedIn_ >= 0) {
    auto& list = listed_[static_cast<size_t>(c.listedIn_)];
    c.listSlot_ = static_cast<int>(list.size());
    list.push_back(&c);
  }
  // The hook comes last, once the slots are recorded, so an onEnable that disables its own
  // component finds them and clears them properly.
  c.onEnable();
}

void Engine::disableComponent(Component& c) {
  if (!c.enableCalled_) return;
  c.enableCalled_ = false;
  if (c.updateSlot_ >= 0) {
    // Leaves a hole instead of erasing. Erasing would shift the later entries, making their
    // updateSlot_ wrong and upsetting a pass that is walking the list.
    updating_[static_cast<size_t>(c.updateSlot_)] = nullptr;
    ++updatingHoles_;
    c.updateSlot_ = -1;
  }
  if (c.listSlot_ >= 0) {
    listed_[static_cast<size_t>(c.listedIn_)][static_cast<size_t>(c.listSlot_.get())] = nullptr;
    ++listedHoles_[static_cast<size_t>(c.listedIn_)];
    c.listSlot_ = -1;
  }
  c.onDisable();
}

const std::vector<Component*>& Engine::listed(int list) {
  auto& l = listed_[static_cast<size_t>(list)];
  int& holes = listedHoles_[static_cast<size_t>(list)];
  // Closes the holes disabling left and renumbers the survivors. For example [A, null, C] becomes
  // [A, C], and C's slot goes from 2 to 1; with a stale slot, disabling C would write to the wrong
  // place.
  if (holes > 0) {
    std::erase(l, nullptr);
    for (size_t i = 0; i < l.size(); ++i) l[i]->listSlot_ = static_cast<int>(i);
    holes = 0;
  }
  return l;
}

std::vector<int> Engine::placeOf(const Object& o) const {
  std::vector<int> place;
  // Collected from the object up to its root, then the scene, and reversed at the end. The second
  // child of the first root in scene 0 gives 1, 0, 0 and ends as [0, 0, 1]. Compared as vectors, a
  // parent is a prefix of its descendants and so sorts before them.
  for (const Object* at = &o; at; at = at->parent()) place.push_back(at->siblingIndex());
  // An object whose scene is not found in the loop, such as one in the persistent scene, keeps
  // sceneCount() and sorts after the loaded scenes.
  int scene = scenes_->sceneCount();
  for (int i = 0; i < scenes_->sceneCount(); ++i)
    if (scenes_->sceneAt(i) == o.scene()) scene = i;
  place.push_back(scene);
  std::reverse(place.begin(), place.end());
  return place;
}

void Engine::onComponentEnabledChanged(Component& c) {
  // Before the awake nothing needs doing, because awakeComponent reads enabled_ itself. Enabling a
  // component on an object that is not live is likewise left to refreshLife.
  if (!c.awoken_ || c.destroying_) return;
  if (c.enabled_ && isLive(c.object()))
    enableComponent(c);
  else if (!c.enabled_)
    disableComponent(c);
}

void Engine::onHierarchyChanged(Object& root) {
  const bool parentActive = root.parent_ ? root.parent_->activeInHierarchy_ : true;
  refreshLife(root, parentActive);
}

void Engine::refreshLife(Object& o, bool parentActive) {
  // Must be read before activeInHierarchy_ is overwritten; the difference between the two readings
  // decides which hooks run.
  const bool wasLive = isLive(o);
  o.activeInHierarchy_ = o.activeSelf_ && parentActive;
  const bool nowLive = isLive(o);
  // A hook may destroy components or change activation: walk a snapshot and
  // look again before each call.
  std::vector<Ref<Component>> components;
  components.reserve(o.components_.size());
  for (const auto& c : o.components_) components.emplace_back(c.get());
  if (nowLive && !o.destroying_) {
    for (const Ref<Component>& ref : components) {
      Component* c = ref.get();
      if (!c) continue;
      if (!isLive(o) || o.destroying_) break;  // an earlier awake deactivated or destroyed it
      // Unawoken components are woken even if the object was live already, while awoken ones are
      // enabled again just on the change from not live to live.
      if (!c->awoken_) {
        if (awakeSuspend_ > 0)
          pendingAwakes_.push_back(ref);
        else
          awakeComponent(*c);
      } else if (c->enabled_ && !wasLive) {
        enableComponent(*c);
      }
    }
  } else if (wasLive && !nowLive) {
    for (const Ref<Component>& ref : components)
      if (Component* c = ref.get()) disableComponent(*c);
  }
  // Taken after the component hooks, so children they added are visited too. The parent_ test
  // below skips a child that a hook has moved elsewhere in the meantime.
  std::vector<Ref<Object>> children;
  children.reserve(o.children_.size());
  for (const auto& ch : o.children_) children.emplace_back(ch.get());
  for (const Ref<Object>& ref : children)
    if (Object* ch = ref.get(); ch && ch->parent_ == &o) refreshLife(*ch, o.activeInHierarchy_);
}

// ---------------------------------------------------------------- objects

Scene* Engine::defaultScene() {
  // A scene under construction wins over the active one, so objects a builder makes without naming
  // a scene land in the scene it is filling.
  if (buildTarget_) return buildTarget_;
  if (Scene* s = scenes_->activeScene()) return s;
  return scenes_->createScene("Untitled");
}

Object* Engine::createObject(const std::string& name, Object* parent, Scene* scene) {
  auto owned = std::make_unique<Object>(*this, name);
  Object* o = owned.get();
  if (parent) {
    // A child leaves scene_ null and ignores the `scene` argument, since it belongs to its root's
    // scene. Its activation is copied directly: with no components yet, there is nothing to wake.
    o->parent_ = parent;
    parent->children_.push_back(std::move(owned));
    o->activeInHierarchy_ = parent->activeInHierarchy_;
  } else {
    Scene* s = scene ? scene : defaultScene();
    o->scene_ = s;
    s->roots_.push_back(std::move(owned));
  }
  return o;
}

std::unique_ptr<Object> Engine::cloneTree(const Object& src, CloneScope& scope) {
  auto o = std::make_unique<Object>(*this, src.name);
  o->tag = src.tag;
  o->setLayer(src.layer());
  // The object and its transform are both mapped, so copied references to either one can be
  // redirected to the clone.
  scope.map(&src, o.get());
  scope.map(&src.transform(), &o->transform());
  for (const auto& c : src.components()) {
    std::unique_ptr<Component> copy = c->cloneComponent();
    scope.map(c.get(), copy.get());
    // Attached below, once the tree is whole: attaching here would wake it early.
    o->clonedComponents_.push_back(std::move(copy));
  }
  for (int i = 0; i < src.childCount(); ++i) {
    std::unique_ptr<Object> child = cloneTree(*src.child(i), scope);
    child->parent_ = o.get();
    o->children_.push_back(std::move(child));
  }
  return o;
}

Object* Engine::instantiate(const Object& original, Object* parent) {
  std::unique_ptr<Object> root;
  {
    // References are resolved after the whole tree is copied, because a component may point at an
    // object cloned later than itself. The scope closes before any awake can run.
    CloneScope scope;
    root = cloneTree(original, scope);
    scope.resolve();
  }
  root->name = original.name + "(Clone)";
  // Copy the poses and activation flags now that the tree exists.
  struct Copier {
    static void run(Object& dst, const Object& src) {
      dst.transform_.localPosition_ = src.transform_.localPosition_;
      dst.transform_.localRotation_ = src.transform_.localRotation_;
      dst.transform_.localScale_ = src.transform_.localScale_;
      dst.activeSelf_ = src.activeSelf_;
      // Starts as inactive so that refreshLife sees a change to live and sets the real value from
      // activeSelf_ and the parent. Children pair up by index because cloneTree copies them in
      // order.
      dst.activeInHierarchy_ = false;
      for (size_t i = 0; i < dst.children_.size(); ++i) run(*dst.children_[i], *src.children_[i]);
    }
  };
  Copier::run(*root, original);
  Object* o = root.get();
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(std::move(root));
  } else {
    Scene* s = defaultScene();
    o->scene_ = s;
    s->roots_.push_back(std::move(root));
  }
  o->transform_.markMoved(true);

  // Components are attached throughout the tree first, then queued by onHierarchyChanged, and
  // woken by resumeAwakes. An awake can therefore reach the clone's other objects and components.
  suspendAwakes();
  struct Attacher {
    static void run(Object& obj) {
      for (auto& c : obj.clonedComponents_) {
        c->object_ = &obj;
        obj.components_.push_back(std::move(c));
      }
      obj.clonedComponents_.clear();
      for (auto& ch : obj.children_) run(*ch);
    }
  };
  Attacher::run(*o);
  onHierarchyChanged(*o);
  resumeAwakes();
  return o;
}

Object* Engine::instantiate(const Object& original, const Vec3& position, const Quat& rotation,
                            Object* parent) {
  // Keeps the inner instantiate from waking anything: its own resumeAwakes lowers the count from 2
  // to 1. The awakes run after the pose is set and see the requested position.
  suspendAwakes();
  Object* o = instantiate(original, parent);
  o->transform().setPositionAndRotation(position, rotation);
  resumeAwakes();
  return o;
}

void Engine::destroy(Object* object) {
  if (!object || object->isDestroying()) return;
  // The mark makes isDestroying() true, so a second call returns early and the object is queued
  // once. It stays active and in the hierarchy until the queue is processed.
  object->markedForDestroy_ = true;
  destroyObjects_.push_back(Ref<Object>(object));
}

void Engine::destroy(Component* component) {
  if (!component || component->destroying_) return;
  destroyComponents_.push_back(Ref<Component>(component));
}

void Engine::tearDown(Component& c) {
  if (c.destroying_) return;
  // Disabling comes first, so onDisable runs before onDestroy. A component that was never woken
  // gets no onDestroy.
  disableComponent(c);
  c.destroying_ = true;
  if (c.awoken_) c.onDestroy();
}

void Engine::tearDown(Object& o) {
  o.destroying_ = true;
  // Snapshots: an onDestroy may destroy or move anything in the tree. Every
  // component reached gets its onDestroy once (its own flag), and objects
  // are not freed while a teardown runs (see destroyImmediate).
  std::vector<Ref<Component>> components;
  for (const auto& c : o.components_) components.emplace_back(c.get());
  for (const Ref<Component>& ref : components)
    if (Component* c = ref.get()) tearDown(*c);
  std::vector<Ref<Object>> children;
  for (const auto& ch : o.children_) children.emplace_back(ch.get());
  for (const Ref<Object>& ref : children)
    if (Object* ch = ref.get(); ch && !ch->buried_) tearDown(*ch);
}

void Engine::destroyImmediate(Object* object) {
  if (!object || object->buried_) return;
  // Counts nested teardowns. If an onDestroy destroys another object, that inner call ends at
  // depth 1 and leaves the memory to the outer call, which reaches 0 and frees it.
  ++teardownDepth_;
  tearDown(*object);
  --teardownDepth_;
  // A hook in the tree may have destroyed this same object already; it is then buried, and
  // detaching it again must be avoided.
  if (!object->buried_) {
    object->buried_ = true;
    // Detached while parent_ and scene_ still name the owner; they are cleared afterwards.
    buriedObjects_.push_back(object->detach());
    object->parent_ = nullptr;
    object->scene_ = nullptr;
  }
  if (teardownDepth_ == 0) freeBuried();
}

void Engine::destroyImmediate(Component* component) {
  if (!component) return;
  const Ref<Component> ref(component);
  ++teardownDepth_;
  tearDown(*component);
  --teardownDepth_;
  if (ref) {
    auto& list = component->object().components_;
    auto it = std::find_if(list.begin(), list.end(),
                           [component](const auto& p) { return p.get() == component; });
    // Not found means a nested call already moved the component to the buried list, so there is
    // nothing left to take out.
    if (it != list.end()) {
      buriedComponents_.push_back(std::move(*it));
      list.erase(it);
    }
  }
  if (teardownDepth_ == 0) freeBuried();
}

void Engine::freeBuried() {
  // Freeing runs destructors only (every hook has run), so nothing new is buried meanwhile.
  while (!buriedObjects_.empty() || !buriedComponents_.empty()) {
    // Moved into locals so the members are empty while destructors run. Locals die in reverse
    // order, so the separately buried components go before the objects.
    auto objects = std::move(buriedObjects_);
    auto components = std::move(buriedComponents_);
    buriedObjects_.clear();
    buriedComponents_.clear();
  }
}

void Engine::runDeferredDestruction() {
  // Repeats because an onDestroy may queue more destruction. Entries freed meanwhile read as null,
  // which destroyImmediate ignores, so a component queued twice does no harm.
  while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
    std::vector<Ref<Component>> comps;
    comps.swap(destroyComponents_);
    for (const auto& r : comps) destroyImmediate(r.get());
    std::vector<Ref<Object>> objs;
    objs.swap(destroyObjects_);
    for (const auto& r : objs) destroyImmediate(r.get());
  }
}

void Engine::dontDestroyOnLoad(Object* object) {
  if (!object) return;
  // The whole tree moves, since ownership and scene_ sit at the root; the children follow without
  // being touched.
  Object* root = object;
  while (root->parent_) root = root->parent_;
  Scene& keep = scenes_->persistentScene();
  if (root->scene_ == &keep) return;
  std::unique_ptr<Object> owned = root->detach();
  root->scene_ = &keep;
  keep.roots_.push_back(std::move(owned));
}

namespace {
template <class Pred>
void walk(const Object& o, std::vector<Object*>& out, const Pred& pred, bool firstOnly) {
  // Stops the search after the first match. An inactive object ends its branch, because its
  // descendants can't be active in the hierarchy either.
  if (firstOnly && !out.empty()) return;
  if (!o.activeInHierarchy()) return;
  if (pred(o)) out.push_back(const_cast<Object*>(&o));
  for (int i = 0; i < o.childCount(); ++i) walk(*o.child(i), out, pred, firstOnly);
}

template <class Pred>
std::vector<Object*> findAll(SceneManager& sm, const Pred& pred, bool firstOnly) {
  std::vector<Object*> out;
  // Loaded scenes are searched in index order and the persistent one last, the same order placeOf
  // gives.
  for (int s = 0; s < sm.sceneCount(); ++s)
    for (Object* r : sm.sceneAt(s)->rootObjects()) walk(*r, out, pred, firstOnly);
  for (Object* r : sm.persistentScene().rootObjects()) walk(*r, out, pred, firstOnly);
  return out;
}
}  // namespace

Object* Engine::findWithTag(const std::string& tag) const {
  auto all = findAll(
      *scenes_, [&](const Object& o) { return o.tag == tag; }, true);
  return all.empty() ? nullptr : all.front();
}

std::vector<Object*> Engine::findAllWithTag(const std::string& tag) const {
  return findAll(
      *scenes_, [&](const Object& o) { return o.tag == tag; }, false);
}

Object* Engine::find(const std::string& name) const {
  auto all = findAll(
      *scenes_, [&](const Object& o) { return o.name == name; }, true);
  return all.empty() ? nullptr : all.front();
}

void Engine::unloadUnusedAssets() {
#if defined(__GLIBC__)
  // The 0 asks for no spare memory to be kept at the top of the heap. Without glibc this method
  // does nothing.
  malloc_trim(0);
#endif
}

}  // namespace eng
