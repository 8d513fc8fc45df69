/*
 * Checks rotation helpers and transform hierarchies against values worked out by hand. The
 * transform test sets world and local values, changes the parent and reads both back.
 */
#include <gtest/gtest.h>

#include "engine/core/math.h"
#include "tests/support/engine_fixture.h"

namespace {

void expectNear(const eng::Vec3& a, const eng::Vec3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathTest, EulerAppliesZThenXThenY) {
  // z 90 turns +x into +y; then x 90 turns +y into +z; then y 90 turns +z into +x.
  const eng::Quat q = eng::quatFromEuler({90, 90, 90});
  expectNear(q * eng::Vec3(1, 0, 0), {1, 0, 0});
  const struct {
    eng::Vec3 euler;
  } cases[] = {{{10, 20, 30}}, {{0, 270, 0}}, {{345, 5, 180}}, {{45, 0, 350}}};
  for (const auto& c : cases) expectNear(eng::eulerFromQuat(eng::quatFromEuler(c.euler)), c.euler);
}

TEST(MathTest, LookRotationPointsForwardWithUpKept) {
  const eng::Quat q = eng::lookRotation({1, 0, 0}, {0, 1, 0});
  expectNear(q * eng::Vec3(0, 0, 1), {1, 0, 0});
  expectNear(q * eng::Vec3(0, 1, 0), {0, 1, 0});
}

using TransformTest = testing_support::EngineTest;

TEST_F(TransformTest, WorldValuesFollowParentsAndReparentingKeepsThem) {
  eng::Object* parent = engine->createObject("P");
  parent->transform().setPosition({10, 0, 0});
  parent->transform().setLocalEulerAngles({0, 90, 0});
  parent->transform().setLocalScale({2, 2, 2});
  eng::Object* child = engine->createObject("C", parent);
  child->transform().setLocalPosition({0, 0, 1});
  // The parent turns local +z into +x and doubles it, so 1 becomes 2 and x is 10 + 2 = 12.
  expectNear(child->transform().position(), {12, 0, 0});
  expectNear(child->transform().forward(), {1, 0, 0});

  child->setParent(nullptr);
  expectNear(child->transform().position(), {12, 0, 0});
  expectNear(child->transform().lossyScale(), {2, 2, 2});
  child->setParent(parent);
  // Back under the parent, the kept world position gives the old local one: (12 - 10) / 2 = 1.
  expectNear(child->transform().localPosition(), {0, 0, 1});

  eng::Object* o = engine->createObject("O");
  o->transform().setPosition({1, 0, 0});
  o->transform().rotateAround({0, 0, 0}, {0, 1, 0}, 90);
  expectNear(o->transform().position(), {0, 0, -1});
  // rotateAround turns the object as well, so its local +z now points along +x: (0, 0, -1) + (1,
  // 0, 0).
  expectNear(o->transform().transformPoint({0, 0, 1}), {1, 0, -1});
}

}  // namespace
