/*
 * Maps linear progress to eased progress with one closed formula per curve and no stored state.
 * Input outside 0..1 is clamped before a curve is chosen, so both ends come out exact whatever the
 * rounding inside a formula.
 */
#include "engine/tween/ease.h"

#include <cmath>

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979f;
// Sets how far the Back curves overshoot: InBack dips to about -0.1 near t = 0.42, so callers must
// accept values outside 0..1.
constexpr float kBack = 1.70158f;

// Four arcs of one parabola, each shifted to its own low point. As 7.5625 is 2.75 squared,
// neighbouring arcs meet at 1: at t = 1/2.75 the first gives 1, and the second gives 0.25 + 0.75.
float outBounce(float t) {
  if (t < 1.0f / 2.75f) return 7.5625f * t * t;
  if (t < 2.0f / 2.75f) {
    t -= 1.5f / 2.75f;
    return 7.5625f * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return 7.5625f * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}
}  // namespace

float evaluateEase(Ease ease, float t) {
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InOutQuad:
      // The halves meet at t = 0.5, where both give 0.5.
      return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      const float u = t - 1.0f;
      return u * u * u + 1.0f;
    }
    case Ease::InOutCubic:
      return t < 0.5f ? 4.0f * t * t * t : 1.0f + 4.0f * (t - 1.0f) * (t - 1.0f) * (t - 1.0f);
    case Ease::InSine:
      return 1.0f - std::cos(t * kPi / 2.0f);
    case Ease::OutSine:
      return std::sin(t * kPi / 2.0f);
    case Ease::InOutSine:
      return -0.5f * (std::cos(kPi * t) - 1.0f);
    case Ease::InBack:
      return t * t * ((kBack + 1.0f) * t - kBack);
    case Ease::OutBack: {
      const float u = t - 1.0f;
      return u * u * ((kBack + 1.0f) * u + kBack) + 1.0f;
    }
    case Ease::OutBounce:
      return outBounce(t);
  }
  return t;
}

}  // namespace eng
