#include "engine/core/random.h"

namespace eng {

std::mt19937& Random::engine() {
  static std::mt19937 generator(12345u);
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
