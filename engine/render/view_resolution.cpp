#include "engine/render/view_resolution.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

constexpr double kLongGap = 0.25;  // seconds: a frame this late was not the view's cost
constexpr int kProbation = 2;      // windows after a step up that can prove it too slow

}  // namespace

ViewResolution::ViewResolution(Settings settings) : settings_(settings) {
  const float ceiling = std::max(settings_.ceiling, 0.01f);
  const float floor = std::clamp(settings_.floor, 0.01f, ceiling);
  const float side = std::sqrt(std::clamp(settings_.stepArea, 0.1f, 0.99f));
  for (float s = ceiling; s > floor * 1.001f; s *= side) steps_.push_back(s);
  steps_.push_back(floor);
  std::reverse(steps_.begin(), steps_.end());
  const float start = std::clamp(settings_.start, floor, ceiling);
  current_ = 0;
  for (size_t i = 0; i < steps_.size(); ++i)
    if (std::abs(steps_[i] - start) < std::abs(steps_[current_] - start)) current_ = i;
  leftAloneUntil_.assign(steps_.size(), 0.0);
  nextBackoff_.assign(steps_.size(), settings_.backoff);
}

void ViewResolution::frameShown(double seconds) {
  if (!(seconds >= 0.0) || seconds > kLongGap) {
    windowTime_ = 0.0;
    windowFrames_ = 0;
    return;
  }
  clock_ += seconds;
  windowTime_ += seconds;
  ++windowFrames_;
  if (windowTime_ < settings_.window) return;
  const float rate = static_cast<float>(windowFrames_ / windowTime_);
  lastRate_ = rate;
  windowTime_ = 0.0;
  windowFrames_ = 0;
  if (settling_) {
    // The window just after a change still holds frames drawn before it.
    settling_ = false;
    return;
  }
  const bool held = rate >= settings_.displayRate * settings_.holdShare;
  if (!held) {
    if (probation_ > 0) {
      // The step just taken up is too slow: back down, and leave it alone a while.
      leftAloneUntil_[current_] = clock_ + nextBackoff_[current_];
      nextBackoff_[current_] = std::min(nextBackoff_[current_] * 2.0, double{settings_.maxBackoff});
      lower(false);
    } else {
      lower(rate < settings_.displayRate * 0.75f);
    }
    return;
  }
  if (probation_ > 0) --probation_;
  if (++windowsHeld_ >= settings_.windowsBeforeRaise && current_ + 1 < steps_.size() &&
      clock_ >= leftAloneUntil_[current_ + 1])
    raise();
}

void ViewResolution::lower(bool twoSteps) {
  windowsHeld_ = 0;
  probation_ = 0;
  if (current_ == 0) return;
  current_ -= (twoSteps && current_ >= 2) ? 2 : 1;
  settling_ = true;
  ++changes_;
}

void ViewResolution::raise() {
  windowsHeld_ = 0;
  ++current_;
  probation_ = kProbation;
  settling_ = true;
  ++changes_;
}

}  // namespace eng
