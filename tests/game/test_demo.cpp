/*
 * Plays the demo scene through the engine fixture and checks its totals. One test lets runDemo
 * fire by itself for 900 frames; the other starts the scene, drives it with a simulated finger and
 * reads the same kind of totals through reportDemo. The colour parser is tested on its own and
 * needs no engine.
 */
#include "engine/render/camera.h"
#include "engine/render/trajectory_line.h"
#include "game/boot/demo_scene.h"
#include "tests/support/engine_fixture.h"

namespace {

using DemoTest = testing_support::EngineTest;

TEST_F(DemoTest, TheAutoplayCannonKnocksTheTowerAndTheServicesRun) {
  const auto r = crumble::runDemo(*engine, 900);
  EXPECT_EQ(r.frames, 900);
  EXPECT_EQ(r.towerBlocks, 24);
  EXPECT_GE(r.spawned, 4);
  EXPECT_GE(r.blocksDown, 3) << "the balls reach the tower";
  EXPECT_GE(r.soundsPlayed, 4) << "music, shots and knocks go through the audio seam";
  EXPECT_EQ(r.preferenceRuns, 1);
  EXPECT_TRUE(std::filesystem::exists(folder / "Save" / "Account.dat"));
}

TEST_F(DemoTest, AFingerDragAimsWithAPreviewAndLiftingFires) {
  crumble::startDemo(*engine);
  frames(30, 1.0 / 60.0);  // loaded, before the first autoplay shot
  eng::Camera* camera = eng::Camera::main(*engine);
  ASSERT_NE(camera, nullptr);
  const eng::Vec3 onTower = camera->worldToScreenPoint({0.0f, 0.75f, -1.5f});
  // Screen pixels come from the camera, so the press lands on the tower whatever the window size.
  engine->input().pressFinger(0, {onTower.x, onTower.y});
  frames(1, 1.0 / 60.0);
  engine->input().moveFinger(0, {onTower.x + 10, onTower.y});
  frames(1, 1.0 / 60.0);
  auto lines = engine->find("AimLine")->getComponent<eng::TrajectoryLine>();
  ASSERT_TRUE(lines->hasLine());
  EXPECT_EQ(lines->points().size(), 20u);
  EXPECT_NEAR(lines->points().back().z, -1.5f, 0.6f) << "the preview ends on the tower";
  engine->input().releaseFinger(0, {onTower.x + 10, onTower.y});
  frames(1, 1.0 / 60.0);
  EXPECT_FALSE(lines->hasLine());
  EXPECT_EQ(crumble::reportDemo(*engine).spawned, 1);
  // Five more seconds: room for the ball to land, and for an autoplay shot to show up as a second
  // spawn.
  frames(300, 1.0 / 60.0);
  EXPECT_EQ(crumble::reportDemo(*engine).spawned, 1) << "no autoplay once someone plays";
  EXPECT_GE(crumble::reportDemo(*engine).blocksDown, 1);
}

TEST(HexColorTest, ParsesAndRejects) {
  // Hex 80 is 128, hence 128 / 255 for green. Six digits give an opaque colour.
  EXPECT_EQ(crumble::HexColor("FF8000"), (eng::Color{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
  EXPECT_EQ(crumble::HexColor("ff8000 trailing"), crumble::HexColor("FF8000"));
  eng::LogCapture log;
  EXPECT_EQ(crumble::HexColor("12345"), (eng::Color{1, 0, 1, 1}));
  EXPECT_EQ(crumble::HexColor("GG0000"), (eng::Color{1, 0, 1, 1}));
  EXPECT_EQ(log.count(eng::LogLevel::Error), 2);
}

}  // namespace
