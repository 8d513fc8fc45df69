#include "engine/render/trajectory_line.h"

#include <algorithm>
#include <cmath>

namespace eng {

void TrajectoryLine::drawLine(const std::vector<Vec3>& points) {
  ++drawCount_;
  points_ = points;
  linePoints_.clear();
  if (points.size() < 2) {
    linePoints_ = points;
  } else {
    // Keep the ends, and every point where the direction since the last kept
    // point turns by more than (1 - accuracy) * 180 degrees.
    const float maxTurn = glm::radians(std::clamp(1.0f - accuracy, 0.0f, 1.0f) * 180.0f);
    const float minDot = std::cos(maxTurn);
    linePoints_.push_back(points.front());
    for (size_t i = 1; i + 1 < points.size(); ++i) {
      const Vec3 in = points[i] - linePoints_.back();
      const Vec3 out = points[i + 1] - points[i];
      if (glm::length(in) < 1e-6f || glm::length(out) < 1e-6f) continue;
      if (glm::dot(glm::normalize(in), glm::normalize(out)) < minDot - 1e-7f)
        linePoints_.push_back(points[i]);
    }
    linePoints_.push_back(points.back());
  }
}

void TrajectoryLine::removeLine() {
  points_.clear();
  linePoints_.clear();
}

}  // namespace eng
