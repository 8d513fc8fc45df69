/*
 * Keeps the object tree consistent: each object is owned by exactly one list, its parent's
 * children or its scene's roots, and moves between lists through detach(). Changes to activation,
 * parent or components end in a call to the engine, which runs the lifecycle hooks.
 */
#include "engine/scene/object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "engine/scene/scene.h"

namespace eng {

Object::Object(Engine& engine, std::string objectName)
    : name(std::move(objectName)), engine_(&engine) {}

Object::~Object() {
  // Cleared by hand so that component and child destructors run while the transform and other
  // members still exist.
  components_.clear();
  children_.clear();
}

Scene* Object::scene() const {
  const Object* o = this;
  while (o->parent_) o = o->parent_;
  return o->scene_;
}

void Object::setLayer(int layer) {
  layer_ = std::clamp(layer, 0, 31);
}

void Object::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  engine_->onHierarchyChanged(*this);
}

std::vector<std::unique_ptr<Object>>& Object::siblings() {
  if (parent_) return parent_->children_;
  return scene_->roots_;
}

// Hands ownership to the caller and leaves parent_ and scene_ as they were. The object must be in
// its sibling list.
std::unique_ptr<Object> Object::detach() {
  auto& list = siblings();
  auto it =
      std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
  std::unique_ptr<Object> self = std::move(*it);
  list.erase(it);
  return self;
}

int Object::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

void Object::setSiblingIndex(int index) {
  auto& list = siblings();
  std::unique_ptr<Object> self = detach();
  // The size is taken after removal: with four siblings, index 9 becomes 3, the last place.
  const size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(list.size())));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(self));
}

bool Object::isChildOf(const Object& ancestor) const {
  for (const Object* o = this; o; o = o->parent_)
    if (o == &ancestor) return true;
  return false;
}

void Object::setParent(Object* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // Moving an object under its own descendant would make a cycle.
  if (newParent && newParent->isChildOf(*this)) {
    Log::error("setParent: \"" + newParent->name + "\" is inside \"" + name + "\"; not moved");
    return;
  }
  // World pose and scene are read before detaching, while the old parent chain still stands.
  const Vec3 worldPos = transform_.position();
  const Quat worldRot = transform_.rotation();
  const Vec3 worldScale = transform_.lossyScale();
  Scene* oldScene = scene();
  std::unique_ptr<Object> self = detach();
  if (newParent) {
    parent_ = newParent;
    scene_ = nullptr;
    newParent->children_.push_back(std::move(self));
  } else {
    parent_ = nullptr;
    scene_ = oldScene;
    oldScene->roots_.push_back(std::move(self));
  }
  if (worldPositionStays) {
    transform_.setLocalFromWorld(worldPos, worldRot);
    Vec3 parentScale = newParent ? newParent->transform_.lossyScale() : Vec3(1.0f);
    // Avoids dividing by zero. Normally, world scale 2 under parent scale 4 gives local scale 0.5.
    for (int i = 0; i < 3; ++i)
      if (std::abs(parentScale[i]) < 1e-9f) parentScale[i] = 1e-9f;
    transform_.localScale_ = worldScale / parentScale;
  }
  transform_.markMoved(true);
  engine_->onHierarchyChanged(*this);
}

Component* Object::attachComponent(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  // Owner and list are set first because awake may run inside the engine call.
  raw->object_ = this;
  components_.push_back(std::move(component));
  engine_->onComponentAttached(*raw);
  return raw;
}

}  // namespace eng
