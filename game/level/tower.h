// Procedural tower layouts: hollow brick towers, crossing floors, glass
// boxes, square lattices and domino rings, cloned from one template block
// under a fresh root below this object. Start runs GenerateTower2 once.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace crumble {

class Tower : public eng::Behaviour<Tower> {
 public:
  int length = 0;
  int width = 0;
  int height = 0;
  int cubeCount = 0;
  eng::Ref<eng::Transform> cube;
  eng::Ref<eng::Transform> initPoint;
  float radius = 0.0f;
  float angular = 0.0f;
  eng::Vec3 centerPoint{0.0f};
  float cubeX = 1.0f;
  float cubeY = 1.0f;
  float cubeZ = 1.0f;
  int squareLength = 0;

  void GenerateTower();
  void GenerateTower1();
  void GenerateTower2();
  void GlassTower();
  void GenerateSquareTower();
  void GenerateDomino();

 protected:
  void start() override { GenerateTower2(); }

 private:
  eng::Object* MakeRoot(const std::string& name);
  void Place(eng::Object* root, float x, float y, float z, float yaw);
  eng::Vec3 Origin() const;
  bool Ready(const char* generator) const;
};

}  // namespace crumble
