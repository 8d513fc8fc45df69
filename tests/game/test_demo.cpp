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

TEST(HexColorTest, ParsesAndRejects) {
  EXPECT_EQ(crumble::HexColor("FF8000"), (eng::Color{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
  EXPECT_EQ(crumble::HexColor("ff8000 trailing"), crumble::HexColor("FF8000"));
  eng::LogCapture log;
  EXPECT_EQ(crumble::HexColor("12345"), (eng::Color{1, 0, 1, 1}));
  EXPECT_EQ(crumble::HexColor("GG0000"), (eng::Color{1, 0, 1, 1}));
  EXPECT_EQ(log.count(eng::LogLevel::Error), 2);
}

}  // namespace
