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
#pragma once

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

template <class T, bool Register = true>
class SingleInstance {
 public:
  static inline T* mInstance = nullptr;

 protected:
  SingleInstance() {
    ensureListed();
    if (Register) registerInstance();
  }
  SingleInstance(const SingleInstance&) : SingleInstance() {}
  SingleInstance& operator=(const SingleInstance&) { return *this; }
  ~SingleInstance() {
    if (mInstance == static_cast<T*>(this)) mInstance = nullptr;
  }
  void registerInstance() { mInstance = static_cast<T*>(this); }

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
