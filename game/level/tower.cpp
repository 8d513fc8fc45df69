/*
 * Clones one template block into one of six layouts, gathered under a named child object. Each
 * generator checks its references with Ready, gets a fresh root from MakeRoot, then calls Place
 * for each block at an offset from the start point. GenerateTower1, GenerateTower2 and
 * GenerateDomino also rescale the shared template, which later runs then start from. Only
 * GenerateTower and GenerateDomino write cubeCount; the others leave its last value.
 */
#include "game/level/tower.h"

#include <cmath>
#include <sstream>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"

namespace crumble {

namespace {
std::string num(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}
}  // namespace

// Each generator calls this first and stops on false, since Origin and Place use the two
// references unchecked.
bool Tower::Ready(const char* generator) const {
  if (cube && initPoint) return true;
  eng::Log::error(std::string(generator) + " on \"" + object().name +
                  "\": the template block or the start point is not set");
  return false;
}

eng::Vec3 Tower::Origin() const {
  return initPoint->position();
}

// Removes earlier roots of the same name, so running a generator again replaces its tower;
// GenerateTower1 and GenerateTower2 share a name and replace each other's. Children are walked
// from the last index down because destroying one shifts those after it.
eng::Object* Tower::MakeRoot(const std::string& name) {
  for (int i = object().childCount() - 1; i >= 0; --i)
    if (object().child(i)->name == name) engine().destroyImmediate(object().child(i));
  eng::Object* root = engine().createObject(name, nullptr, object().scene());
  root->setParent(&object(), true);
  return root;
}

void Tower::Place(eng::Object* root, float x, float y, float z, float yaw) {
  eng::Object* block =
      engine().instantiate(cube->object(), {x, y, z}, eng::quatFromEuler({0.0f, yaw, 0.0f}));
  block->setParent(root, true);
}

// Builds a hollow brick wall. An odd row has L blocks in front and back and W on each side; an
// even row has L - 1 and W + 1, so the joints are staggered. With L = 3 and W = 2 that is 6 + 4
// and 4 + 6, hence 2 * (W + L) a row in cubeCount.
void Tower::GenerateTower() {
  if (!Ready("GenerateTower")) return;
  eng::Object* root = MakeRoot("TowerRoot");
  const auto* box = cube->object().getComponent<eng::BoxCollider>();
  const eng::Vec3 size = box ? box->bounds().second - box->bounds().first : eng::Vec3(0.0f);
  const float a = size.x, h = size.y, b = size.z;
  eng::Log::info(num(a));
  eng::Log::info(num(h));
  eng::Log::info(num(b));
  const int L = length, W = width, H = height;
  cubeCount = 2 * H * (W + L);
  if (H <= 0) return;
  const eng::Vec3 P = Origin();
  for (int r = 1; r <= H; ++r) {
    const float y = P.y + h * static_cast<float>(r - 1);
    if (r % 2 == 1) {
      for (int i = 0; i < L; ++i) {
        Place(root, P.x + a * i, y, P.z, 0);
        Place(root, P.x + a * i, y, P.z + a * W + h, 0);
      }
      for (int k = 0; k < W; ++k) {
        const float z = P.z + a * k + a / 2 + h / 2;
        Place(root, P.x - a / 2 + b / 2, y, z, 90);
        Place(root, P.x + a * (L - 1) + h / 2, y, z, 90);
      }
    } else {
      for (int i = 1; i < L; ++i) {
        Place(root, P.x + a * i - a / 2, y, P.z, 0);
        Place(root, P.x + a * i - a / 2, y, P.z + a * W + h, 0);
      }
      for (int k = 0; k <= W; ++k) {
        const float z = P.z + a * k + h / 2;
        Place(root, P.x + b / 2 - h, y, z, 90);
        Place(root, P.x + a * L - a / 2 - h / 2, y, z, 90);
      }
    }
  }
}

// Stacks floors of parallel blocks, each at right angles to the one below: W + 1 lines of L blocks
// on odd floors, L + 1 lines of W on even ones. With L = 2 and W = 3 that is 8 and 9 blocks.
void Tower::GenerateTower2() {
  if (!Ready("GenerateTower2")) return;
  eng::Object* root = MakeRoot("Tower1Root");
  // The scale goes on the template itself, before it is measured and cloned, and stays there after
  // the run.
  cube->setLocalScale({cubeX, cubeY, cubeZ});
  const auto* renderer = cube->object().getComponent<eng::MeshRenderer>();
  const eng::Vec3 size = renderer ? renderer->bounds().size() : eng::Vec3(0.0f);
  const float a = size.x, h = size.y, b = size.z;
  const int L = length, W = width, H = height;
  if (H <= 0) return;
  const eng::Vec3 P = Origin();
  for (int c = 1; c <= H; ++c) {
    const float y = P.y + h * static_cast<float>(c + 1);
    if (c % 2 == 1) {
      for (int i = 0; i < L; ++i) {
        const float x = P.x + a * i;
        // The two outer lines are drawn in by half a block's depth, so their faces end flush with
        // the even floors, which cover a * W along z.
        Place(root, x, y, P.z + b / 2, 0);
        Place(root, x, y, P.z + a * W - b / 2, 0);
        for (int k = 1; k < W; ++k) Place(root, x, y, P.z + a * k, 0);
      }
    } else {
      for (int k = 0; k < W; ++k) {
        const float z = P.z + a * k + a / 2;
        Place(root, P.x - a / 2 + b / 2, y, z, 90);
        Place(root, P.x + a * L - a / 2 - b / 2, y, z, 90);
        for (int i = 1; i < L; ++i) Place(root, P.x + a * i - a / 2, y, z, 90);
      }
    }
  }
}

void Tower::GenerateTower1() {
  if (!Ready("GenerateTower1")) return;
  eng::Object* root = MakeRoot("Tower1Root");
  cube->setLocalScale({cubeX, cubeY, cubeZ});
  const float X = cubeX, Y = cubeY, Z = cubeZ;
  const int L = length, W = width, H = height;
  const eng::Vec3 P = Origin();
  for (int r = 1; r <= H; ++r) {
    const float y = P.y + Z * static_cast<float>(r - 1);
    if (r % 2 == 1) {
      for (int i = 0; i < L; ++i) {
        const float x = P.x + X * i;
        Place(root, x, y, P.z + Y / 2, 0);
        Place(root, x, y, P.z + (X / 2) * (W - 1) - Y / 2, 0);
        for (int j = 1; j <= W - 2; ++j) Place(root, x, y, P.z + (X / 2) * j, 0);
      }
    } else {
      // Blocks are a whole X apart here, against X / 2 for the lines of an odd row. With W = 5 the
      // odd row spans 4 * X / 2 = 2X, and i runs from 0 to 1: two blocks end to end.
      for (int i = 0; i <= (W + 1) / 2 - 2; ++i) {
        const float z = P.z + X * i + X / 2;
        Place(root, P.x - X / 2 + Y / 2, y, z, 90);
        Place(root, P.x + X * L - X / 2 - Y / 2, y, z, 90);
        for (int m = 0; m <= 2 * L - 2; ++m) Place(root, P.x + (X / 2) * m, y, z, 90);
      }
    }
  }
}

void Tower::GlassTower() {
  if (!Ready("GlassTower")) return;
  eng::Object* root = MakeRoot("GlassTowerRoot");
  eng::Log::info("30");
  eng::Log::info("30");
  eng::Log::info("1");
  const eng::Vec3 P = Origin();
  for (int r = 0; r < height; ++r) {
    const float y = P.y + 30.0f * r;
    for (int k = 0; k < width; ++k)
      for (int i = 0; i < length; ++i) {
        Place(root, P.x + 30.0f * i, y, P.z + 31.0f * k, 0);
        Place(root, P.x + 30.0f * i - 15.0f - 0.5f, y, P.z + 31.0f * k + 15.0f + 0.5f, 90);
        Place(root, P.x + 30.0f * i, y, P.z + 31.0f * (k + 1), 0);
        Place(root, P.x + 30.0f * (i + 1) - 15.0f - 0.5f, y, P.z + 31.0f * k + 15.0f + 0.5f, 90);
      }
  }
}

void Tower::GenerateSquareTower() {
  if (!Ready("GenerateSquareTower")) return;
  eng::Object* root = MakeRoot("SquareTowerRoot");
  const int S = squareLength, H = height;
  if (H <= 0) return;
  // S - 1 is a divisor below. MakeRoot has already run, so the previous tower is gone by now.
  if (S == 1) {
    eng::Log::error("GenerateSquareTower on \"" + object().name +
                    "\": squareLength 1 leaves no gap to divide; no blocks");
    return;
  }
  const auto* box = cube->object().getComponent<eng::BoxCollider>();
  const eng::Vec3 size = box ? box->bounds().second - box->bounds().first : eng::Vec3(0.0f);
  const float a = size.x, h = size.y, b = size.z;
  // Spreads S lines of thickness h so that their outer faces are a * S apart, the length of the
  // row that crosses them. With a = 3, h = 1 and S = 3, g is 1 + 2 * 3 / 2 = 4; the lines sit at
  // 0, 4 and 8, and 8 + 1 = 3 * 3.
  const float g = h + (a - h) * static_cast<float>(S) / static_cast<float>(S - 1);
  const eng::Vec3 P = Origin();
  for (int r = 1; r <= H; ++r) {
    const float y = P.y + b * static_cast<float>(r - 1);
    for (int i = 0; i < S; ++i)
      for (int j = 0; j < S; ++j) {
        if (r % 2 == 1)
          Place(root, P.x + a * j, y, P.z + g * i, 0);
        else
          Place(root, P.x + h / 2 - a / 2 + g * j, y, P.z + a * i + a / 2 - h / 2, 90);
      }
  }
}

void Tower::GenerateDomino() {
  if (!Ready("GenerateDomino")) return;
  eng::Object* root = MakeRoot("DominoRoot");
  cube->setLocalScale({cubeX, cubeY, cubeZ});
  if (angular == 0.0f) {
    cubeCount = 0;
    eng::Log::error("GenerateDomino on \"" + object().name +
                    "\": an angle step of 0 makes no ring; no blocks");
    return;
  }
  // Truncates, so a step that does not divide 360 leaves a wider last gap: 50 gives 7 blocks at 0
  // to 300 degrees, then 60 degrees back to the first.
  cubeCount = static_cast<int>(360.0f / angular);
  const eng::Vec3 P = Origin();
  centerPoint = {P.x, P.y, P.z + radius};
  for (int i = 0; i < cubeCount; ++i) {
    const float theta = angular * static_cast<float>(i);
    const float rad = theta * 0.017453292f;
    Place(root, P.x - radius * std::sin(rad), P.y, centerPoint.z - radius * std::cos(rad), theta);
  }
}

}  // namespace crumble
