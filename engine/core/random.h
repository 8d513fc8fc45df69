// The shared random generator: seeded from the system at start, and
// seedable so tests and `--seed` runs repeat.
#pragma once

#include <cstdint>
#include <random>

namespace eng {

class Random {
 public:
  static void seed(std::uint32_t seed) { engine().seed(seed); }
  /// Float in [min, max] (inclusive, as the common engine's float range).
  static float range(float min, float max);
  /// Integer in [min, max) (max exclusive); returns min when max <= min.
  static int range(int min, int max);
  /// Float in [0, 1].
  static float value() { return range(0.0f, 1.0f); }

 private:
  static std::mt19937& engine();
};

}  // namespace eng
