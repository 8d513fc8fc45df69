// Debug overlay shapes, gathered during a frame and drawn (by the desktop
// renderer, when its debug overlay is on) after the scene; cleared after drawing.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace eng {

class Engine;

class DebugDraw {
 public:
  struct Sphere {
    Vec3 center;
    float radius;
    Color color;
  };
  explicit DebugDraw(Engine& engine);
  ~DebugDraw();
  static DebugDraw& of(Engine& engine);
  void wireSphere(const Vec3& center, float radius, const Color& color) {
    spheres_.push_back({center, radius, color});
  }
  const std::vector<Sphere>& spheres() const { return spheres_; }

 private:
  Engine& engine_;
  int hookId_;
  std::vector<Sphere> spheres_;
};

}  // namespace eng
