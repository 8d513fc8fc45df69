// Generation-checked handles. Every scene object, transform and component is
// an Identity with a slot in one table; a Ref<T> names the slot and its
// generation, so it reads as empty once the thing it named is destroyed.
//
// Clone remapping: while an object tree is being cloned, a CloneScope is
// active. Copy-constructing or copy-assigning a Ref records it (a recorded
// Ref that goes away before the scope resolves takes itself off the list);
// when the scope resolves, each recorded Ref that pointed into the template
// tree is redirected to the corresponding clone. Components therefore get
// remapping for free, whether their copy constructor is the default one or
// assigns fields by hand, as long as they hold cross-references as Ref<T>.
// Raw pointers cannot be remapped, so components never keep one to a scene
// object or component: scripts/check-layers refuses such a field.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace eng {

class Identity;

struct HandleId {
  std::uint32_t index = 0;  // 0 is the empty handle
  std::uint32_t generation = 0;
  bool operator==(const HandleId&) const = default;
};

/// The process-wide slot table. Main thread only.
class HandleTable {
 public:
  static HandleTable& instance();
  HandleId acquire(Identity* owner);
  void release(HandleId id);
  Identity* resolve(HandleId id) const {
    if (id.index == 0 || id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.owner : nullptr;
  }
  std::size_t liveCount() const { return slots_.size() - 1 - free_.size(); }

 private:
  HandleTable() { slots_.push_back({nullptr, 0}); }
  struct Slot {
    Identity* owner;
    std::uint32_t generation;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

/// Base of everything a Ref can name. Copies get a fresh handle.
class Identity {
 public:
  Identity() : handle_(HandleTable::instance().acquire(this)) {}
  Identity(const Identity&) : handle_(HandleTable::instance().acquire(this)) {}
  Identity& operator=(const Identity&) { return *this; }
  virtual ~Identity() { HandleTable::instance().release(handle_); }
  HandleId handle() const { return handle_; }

 private:
  HandleId handle_;
};

class RefBase;

/// Active while a tree is cloned; see the file comment.
class CloneScope {
 public:
  CloneScope();
  ~CloneScope();
  CloneScope(const CloneScope&) = delete;
  CloneScope& operator=(const CloneScope&) = delete;
  void map(const Identity* original, Identity* clone) { map_[original] = clone; }
  Identity* find(const Identity* original) const;
  /// Redirects every Ref copied during the scope. Called once, after the copy.
  void resolve();
  static CloneScope* current() { return current_; }
  void record(RefBase* ref) { recorded_.insert(ref); }
  void forget(RefBase* ref) { recorded_.erase(ref); }

 private:
  std::unordered_map<const Identity*, Identity*> map_;
  std::unordered_set<RefBase*> recorded_;
  CloneScope* previous_;
  static thread_local CloneScope* current_;
};

class RefBase {
 public:
  RefBase() = default;
  explicit RefBase(const Identity* target) : id_(target ? target->handle() : HandleId{}) {}
  RefBase(const RefBase& other) : id_(other.id_) { recordInScope(); }
  RefBase& operator=(const RefBase& other) {
    id_ = other.id_;
    recordInScope();
    return *this;
  }
  ~RefBase() {
    if (scope_) scope_->forget(this);
  }
  HandleId id() const { return id_; }
  Identity* resolveIdentity() const { return HandleTable::instance().resolve(id_); }

 protected:
  friend class CloneScope;
  void recordInScope() {
    CloneScope* scope = CloneScope::current();
    if (id_.index == 0 || !scope || scope_ == scope) return;
    if (scope_) scope_->forget(this);
    scope_ = scope;
    scope->record(this);
  }
  HandleId id_;
  CloneScope* scope_ = nullptr;  // the clone that will remap this reference
};

/// A non-owning reference that reads as empty once its target is destroyed.
template <class T>
class Ref : public RefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : RefBase(target) {}
  T* get() const { return static_cast<T*>(resolveIdentity()); }
  T* operator->() const {
    T* p = get();
    assert(p && "read through an empty reference");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const Ref& other) const { return get() == other.get(); }
  bool operator==(const T* other) const { return get() == other; }
};

}  // namespace eng
