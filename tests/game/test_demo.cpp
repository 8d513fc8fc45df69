#include "game/boot/demo_scene.h"
#include "tests/support/engine_fixture.h"

namespace {

using DemoTest = testing_support::EngineTest;

TEST_F(DemoTest, SpawnsBlocksThatFallOutAndCountsRuns) {
  const auto r = crumble::runDemo(*engine, 300);
  EXPECT_EQ(r.frames, 300);
  EXPECT_GE(r.spawned, 8);
  EXPECT_GE(r.destroyed, 1);
  EXPECT_EQ(r.preferenceRuns, 1);
}

}  // namespace
