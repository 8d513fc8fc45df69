#include "engine/core/random.h"

namespace eng {

std::mt19937& Random::engine() {
  // Unseeded runs differ (account ids must not repeat across devices); tests and --seed set one.
  static std::mt19937 generator(std::random_device{}());
  return generator;
}

float Random::range(float min, float max) {
  if (max <= min) return min;
  std::uniform_real_distribution<float> d(min, std::nextafter(max, max + 1.0f));
  return std::min(d(engine()), max);
}

int Random::range(int min, int max) {
  if (max <= min) return min;
  std::uniform_int_distribution<int> d(min, max - 1);
  return d(engine());
}

}  // namespace eng
