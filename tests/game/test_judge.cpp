// The destroy-rate judge on a small hand-made tower (no scene files): which
// blocks count as destroyed in each mode, the threshold, the blocks that
// start under the destroy height, and the quarter-second tick.
#include <vector>

#include "engine/physics/rigidbody.h"
#include "game/battle/battle_controller.h"
#include "game/level/game_controller.h"
#include "game/level/tower_setting.h"
#include "tests/support/engine_fixture.h"

namespace {

using crumble::BattleController;
using crumble::GameController;
using crumble::TowerSetting;

class JudgeTest : public testing_support::EngineTest {
 protected:
  /// A tower of `starts.size()` blocks at those places, judged with `rate`.
  void build(const std::vector<eng::Vec3>& starts, bool onHeight, float rate = 0.6f) {
    // The components start on an empty level (no table, no tower file: their
    // set-up logs that and gives up), then the test hands the judge its tower.
    eng::Log::setEchoEnabled(false);
    GameController* game = engine->createObject("Game")->addComponent<GameController>();
    tower = engine->createObject("Tower")->addComponent<TowerSetting>();
    battle = engine->createObject("Battle")->addComponent<BattleController>();
    engine->run(1, 0.01);
    eng::Log::setEchoEnabled(true);
    blocks.clear();
    tower->mCubesRigidbody.clear();
    tower->mCubesTransform.clear();
    tower->mInitPos.clear();
    eng::Object* root = engine->createObject("Blocks");
    for (const eng::Vec3& p : starts) {
      eng::Object* block = engine->createObject("Block", root);
      block->transform().setPosition(p);
      auto* rb = block->addComponent<eng::Rigidbody>();
      rb->setKinematic(true);  // blocks move only where the test puts them
      tower->mCubesRigidbody.emplace_back(rb);
      tower->mCubesTransform.emplace_back(&block->transform());
      tower->mInitPos.push_back(p);
      blocks.push_back(block);
    }
    tower->mDestroyHeight = 1.0f;
    tower->mInitOverHeightCount = 0;
    game->mCurrentTower = tower;
    battle->mDestroyRate = rate;
    battle->mDestroyOffset = 0.5f;
    battle->mJudgeOnHeight = onHeight;
    battle->mCurrentDestroyRate = 0.0f;
    battle->mIsPause = false;
  }
  /// One judging tick.
  void tick() { engine->run(1, 0.3); }

  TowerSetting* tower = nullptr;
  BattleController* battle = nullptr;
  std::vector<eng::Object*> blocks;
};

TEST_F(JudgeTest, SixOfTenMovedFinishAtSixtyPercentFiveDoNot) {
  build(std::vector<eng::Vec3>(10, eng::Vec3(0, 2, 0)), false);
  for (int i = 0; i < 5; ++i) blocks[i]->transform().setPosition({0, 2, 0.6f});
  tick();
  EXPECT_FLOAT_EQ(battle->mCurrentDestroyRate, 0.5f);
  EXPECT_FALSE(battle->mIsPause) << "still judging";
  engine->destroy(blocks[5]);  // a removed block counts as destroyed (gone at the frame's end)
  tick();
  tick();
  EXPECT_FLOAT_EQ(battle->mCurrentDestroyRate, 0.0f) << "the finish resets the share";
  EXPECT_TRUE(battle->mIsPause) << "finished: the judge stops";
  EXPECT_EQ(battle->mLevelId, 1);
}

TEST_F(JudgeTest, WhatCountsAsDestroyedInEachMode) {
  const struct {
    bool onHeight;
    eng::Vec3 moveTo;  // from the start (0, 2, 0)
    bool counted;
  } cases[] = {
      {false, {0.5f, 2.5f, -0.5f}, false},  // exactly the offset on every axis
      {false, {0.0f, 2.0f, 0.51f}, true},   // a little more on one axis
      {false, {0.0f, 1.49f, 0.0f}, true},
      {true, {0.0f, 1.0f, 0.0f}, false},  // exactly at the destroy height
      {true, {0.0f, 0.99f, 0.0f}, true},  // a little under it
      {true, {5.0f, 2.0f, 5.0f}, false},  // far away but high: height judging ignores it
  };
  for (const auto& c : cases) {
    build({{0, 2, 0}, {0, 2, 0}}, c.onHeight, 1.0f);
    blocks[0]->transform().setPosition(c.moveTo);
    tick();
    EXPECT_FLOAT_EQ(battle->mCurrentDestroyRate, c.counted ? 0.5f : 0.0f)
        << (c.onHeight ? "height " : "offset ") << c.moveTo.x << "," << c.moveTo.y << ","
        << c.moveTo.z;
    // A fresh scene for the next case.
    engine->destroy(&battle->object());
    engine->destroy(&tower->object());
    engine->destroy(&GameController::mInstance->object());
    engine->destroy(blocks[0]->transform().parent() ? &blocks[0]->transform().parent()->object()
                                                    : blocks[0]);
    engine->run(1, 0.01);
  }
}

TEST_F(JudgeTest, BlocksUnderTheHeightAtSetUpStayOutOfBothCounts) {
  build({{0, 0.5f, 0}, {0, 2, 0}, {0, 2, 0}, {0, 2, 0}}, true, 0.9f);
  tower->mInitOverHeightCount = 1;  // what the set-up counts for block 0
  tick();
  EXPECT_FLOAT_EQ(battle->mCurrentDestroyRate, 0.0f);
  engine->destroy(blocks[0]);
  tick();
  tick();
  EXPECT_FLOAT_EQ(battle->mCurrentDestroyRate, 0.0f) << "destroyed later, still out of the count";
  blocks[1]->transform().setPosition({0, 0.2f, 0});
  tick();
  EXPECT_FLOAT_EQ(battle->mCurrentDestroyRate, 1.0f / 3.0f);

  // Every block under the height from the start: no share, no finish.
  tower->mInitOverHeightCount = 4;
  tick();
  EXPECT_FALSE(battle->mIsPause);
}

TEST_F(JudgeTest, TheTickRunsAtMostEveryQuarterSecond) {
  build(std::vector<eng::Vec3>(4, eng::Vec3(0, 2, 0)), false, 1.0f);
  tick();
  blocks[0]->transform().setPosition({0, 2, 3});
  engine->run(2, 0.1);  // 0.2 s: no new tick yet
  EXPECT_FLOAT_EQ(battle->mCurrentDestroyRate, 0.0f);
  engine->run(1, 0.1);  // every third frame at 10 frames a second
  EXPECT_FLOAT_EQ(battle->mCurrentDestroyRate, 0.25f);
}

}  // namespace
