// The 3D view's resolution, chosen frame by frame to hold the display's rate:
// the times between frames are counted over short windows; a window that ran
// slower than the rate lowers the view's pixel count a step, a long run of
// windows at the full rate raises it a step. A step raised that turns out too
// slow is taken back and not tried again for a while (longer each time), so
// the view does not swing between two steps. The view never goes below the
// floor nor above the screen's own resolution. It knows nothing of GL: the
// renderer draws the view at scale() and the caller feeds it frame times.
#pragma once

#include <cstddef>
#include <vector>

namespace eng {

class ViewResolution {
 public:
  struct Settings {
    /// The scale a side of the view may reach (1: the screen's own pixels).
    float ceiling = 1.0f;
    /// The smallest scale of a side; the view is never drawn coarser.
    float floor = 0.25f;
    /// The scale it starts at (put within the floor and the ceiling).
    float start = 0.5f;
    /// Each step multiplies the view's pixel count by this (or divides it).
    float stepArea = 0.8f;
    /// The display's rate (frames a second) and the share of it a window
    /// must reach to count as holding it.
    float displayRate = 60.0f;
    float holdShare = 0.95f;
    /// Seconds of frames a window counts, and the windows at the full rate
    /// before a step up is tried.
    float window = 0.5f;
    int windowsBeforeRaise = 6;
    /// Seconds a step that proved too slow is left alone, doubled each time
    /// it proves too slow again (at most `maxBackoff`).
    float backoff = 4.0f;
    float maxBackoff = 64.0f;
  };

  explicit ViewResolution(Settings settings);

  /// One frame shown `seconds` after the one before. A gap longer than a
  /// quarter of a second (a hidden page, a load) starts the window again.
  void frameShown(double seconds);
  /// The scale of each side of the view, within the floor and the ceiling.
  float scale() const { return steps_[current_]; }
  float floor() const { return steps_.front(); }
  float ceiling() const { return steps_.back(); }
  /// The frames a second of the last full window (0 before the first).
  float lastRate() const { return lastRate_; }
  /// Steps taken since the start, up and down (a test of the hysteresis).
  int changes() const { return changes_; }

 private:
  void lower(bool twoSteps);
  void raise();

  Settings settings_;
  std::vector<float> steps_;  // scales, the floor first
  std::size_t current_ = 0;
  double windowTime_ = 0.0;
  int windowFrames_ = 0;
  int windowsHeld_ = 0;
  float lastRate_ = 0.0f;
  double clock_ = 0.0;  // seconds of frames counted since the start
  // Per step: until when a step that proved too slow is left alone, and the next wait.
  std::vector<double> leftAloneUntil_;
  std::vector<double> nextBackoff_;
  int changes_ = 0;
  int probation_ = 0;      // windows left in which a step up can prove too slow
  bool settling_ = false;  // the next window is the first after a change
};

}  // namespace eng
