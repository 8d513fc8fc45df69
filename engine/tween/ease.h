// Easing curves: progress in 0..1 to eased progress (0 at 0, 1 at 1).
#pragma once

namespace eng {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,  ///< the tweening library's default
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  InBack,
  OutBack,
  OutBounce,
};

/// Eased progress for progress `t` in 0..1.
float evaluateEase(Ease ease, float t);

}  // namespace eng
