/*
 * Hands out and recycles the slots behind handles, and redirects copied references once a tree has
 * been cloned. Scopes nest through previous_, so they must be destroyed in reverse order of
 * creation.
 */
#include "engine/core/handle.h"

namespace eng {

thread_local CloneScope* CloneScope::current_ = nullptr;

HandleTable& HandleTable::instance() {
  static HandleTable table;
  return table;
}

HandleId HandleTable::acquire(Identity* owner) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({nullptr, 0});
  }
  Slot& s = slots_[index];
  s.owner = owner;
  return {index, s.generation};
}

void HandleTable::release(HandleId id) {
  if (id.index == 0 || id.index >= slots_.size()) return;
  Slot& s = slots_[id.index];
  if (s.generation != id.generation) return;
  s.owner = nullptr;
  // Makes old handles stale before the slot is reused: after {5, 0} is released, slot 5 comes back
  // as {5, 1}.
  ++s.generation;
  free_.push_back(id.index);
}

CloneScope::CloneScope() : previous_(current_) {
  current_ = this;
}

CloneScope::~CloneScope() {
  for (RefBase* ref : recorded_) ref->scope_ = nullptr;
  current_ = previous_;
}

Identity* CloneScope::find(const Identity* original) const {
  auto it = map_.find(original);
  return it == map_.end() ? nullptr : it->second;
}

void CloneScope::resolve() {
  for (RefBase* ref : recorded_) {
    // Detached first, so the reference's destructor won't call back into this scope. Targets
    // outside the cloned tree keep their id.
    ref->scope_ = nullptr;
    const Identity* target = ref->resolveIdentity();
    if (!target) continue;
    if (Identity* clone = find(target)) ref->id_ = clone->handle();
  }
  recorded_.clear();
}

}  // namespace eng
