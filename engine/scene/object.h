// Scene objects: a name, a tag, a layer, an active switch, a transform, a
// parent with ordered children (owned), and components (owned).
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/handle.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace eng {

class Engine;
class Scene;

class Object : public Identity {
 public:
  Object(Engine& engine, std::string name);
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() override;

  std::string name;
  std::string tag = "Untagged";

  Engine& engine() const { return *engine_; }
  Scene* scene() const;
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  /// Layer 0..31; other values are clamped.
  int layer() const { return layer_; }
  void setLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  /// Active and every parent active.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  /// Marked for destruction (at the end of the frame) or being destroyed.
  bool isDestroying() const { return markedForDestroy_ || destroying_; }

  Object* parent() const { return parent_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Object* child(int index) const { return children_[static_cast<size_t>(index)].get(); }
  /// Moves under `parent` (nullptr: a root of the scene it is in), last among
  /// the children. With worldPositionStays the world pose is kept.
  void setParent(Object* parent, bool worldPositionStays = true);
  /// Index among the parent's children (or the scene's roots).
  int siblingIndex() const;
  void setSiblingIndex(int index);
  bool isChildOf(const Object& ancestor) const;

  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    attachComponent(std::move(owned));
    return raw;
  }
  /// Adds a component made elsewhere (a clone, say). Awake runs as for addComponent.
  Component* attachComponent(std::unique_ptr<Component> component);

  template <class T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
    return out;
  }
  /// On this object or the nearest parent that has one (active objects only,
  /// unless includeInactive).
  template <class T>
  T* getComponentInParent(bool includeInactive = false) const {
    for (const Object* o = this; o; o = o->parent_)
      if (includeInactive || o->activeInHierarchy_)
        if (T* t = o->getComponent<T>()) return t;
    return nullptr;
  }
  /// Depth-first, parent before children, children in order. Without
  /// includeInactive only objects active in the hierarchy are searched.
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (const auto& c : children_)
      if (T* t = c->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  friend class Scene;
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
    for (const auto& c : children_) c->collectInChildren<T>(out, includeInactive);
  }
  std::unique_ptr<Object> detach();
  std::vector<std::unique_ptr<Object>>& siblings();

  Engine* engine_;
  Scene* scene_ = nullptr;  // set on roots; children ask their root
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<std::unique_ptr<Component>> clonedComponents_;  // held while a clone is assembled
  Transform transform_{this};
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool markedForDestroy_ = false;  // destroy() was called; removal at the end of the frame
  bool destroying_ = false;        // its teardown has begun
  bool buried_ = false;            // out of the hierarchy, waiting to be freed
};

}  // namespace eng
