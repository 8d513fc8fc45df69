/*
 * Keeps a list of reset callbacks, created on first use so that classes can register even during
 * static initialisation.
 */
#include "engine/core/single_instance.h"

namespace eng {

std::vector<std::function<void()>>& SingleInstanceRegistry::resets() {
  static std::vector<std::function<void()>> r;
  return r;
}

void SingleInstanceRegistry::add(std::function<void()> reset) {
  resets().push_back(std::move(reset));
}

void SingleInstanceRegistry::resetAll() {
  for (auto& r : resets()) r();
}

}  // namespace eng
