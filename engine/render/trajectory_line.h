// A line drawn through points handed to it (the aim preview): settings for
// its look, the points as handed, and the ribbon geometry the renderer draws.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace eng {

class TrajectoryLine : public Behaviour<TrajectoryLine> {
 public:
  TrajectoryLine() { keepListedIn(kListedLines); }
  std::string lineTexture;               ///< sprite name; empty for a plain line
  float textureTilingMultiplier = 1.0f;  ///< texture repeats per world unit of length
  float lineWidth = 0.35f;               ///< world units
  Color startColor;
  Color endColor;
  /// Draw as soon as points are handed over (otherwise on the next draw call).
  bool drawWhenPointsSet = true;
  /// Update one line object in place (on) or build a new one for each draw
  /// (off). Either way one line is shown: the one drawn last.
  bool reuseLineObject = false;
  /// 0..1: a handed point is kept in the geometry when the line turns there
  /// by more than (1 - accuracy) * 180 degrees (1 keeps every bend).
  float accuracy = 0.99f;

  /// Draws a line through `points` in order, replacing any line drawn before.
  void drawLine(const std::vector<Vec3>& points);
  /// Removes the line.
  void removeLine();
  bool hasLine() const { return !points_.empty(); }
  /// How many times drawLine has run (so an observer can tell a fresh line from one left over).
  int drawCount() const { return drawCount_; }
  /// The points last handed to drawLine.
  const std::vector<Vec3>& points() const { return points_; }
  /// The points the ribbon runs through after simplification.
  const std::vector<Vec3>& linePoints() const { return linePoints_; }

 private:
  std::vector<Vec3> points_;
  std::vector<Vec3> linePoints_;
  int drawCount_ = 0;
};

}  // namespace eng
