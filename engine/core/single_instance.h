// The class-wide `mInstance` of the game's single-instance services.
//
//   class DataManager : public eng::Behaviour<DataManager>,
//                       public eng::SingleInstance<DataManager> { ... };
//
// Construction registers the object in `DataManager::mInstance` (the newest
// wins), destruction clears it if it still points at this object. Tests call
// SingleInstanceRegistry::resetAll() between cases. Types that register at a
// later point (at start, say) derive with Register = false and call
// registerInstance() themselves.
//
// `mInstance` reads as a T*. It keeps the base-class pointer and converts on
// use: during the base's constructor the object is not a T yet, so turning
// `this` into a T* there would be undefined.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace eng {

class SingleInstanceRegistry {
 public:
  /// Clears every class's instance pointer.
  static void resetAll();
  static void add(std::function<void()> reset);

 private:
  static std::vector<std::function<void()>>& resets();
};

template <class T, class Base>
class InstanceSlot {
 public:
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  T* get() const { return base_ ? static_cast<T*>(base_) : nullptr; }
  InstanceSlot& operator=(std::nullptr_t) {
    base_ = nullptr;
    return *this;
  }

 private:
  friend Base;
  Base* base_ = nullptr;
};

template <class T, bool Register = true>
class SingleInstance {
 public:
  static inline InstanceSlot<T, SingleInstance> mInstance;

 protected:
  SingleInstance() {
    ensureListed();
    if (Register) registerInstance();
  }
  SingleInstance(const SingleInstance&) : SingleInstance() {}
  SingleInstance& operator=(const SingleInstance&) { return *this; }
  ~SingleInstance() {
    if (mInstance.base_ == this) mInstance.base_ = nullptr;
  }
  void registerInstance() { mInstance.base_ = this; }

 private:
  static void ensureListed() {
    static const bool listed = [] {
      SingleInstanceRegistry::add([] { mInstance = nullptr; });
      return true;
    }();
    (void)listed;
  }
};

}  // namespace eng
