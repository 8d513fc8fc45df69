// The next level's tower goes up where the last one fell: the last tower's
// blocks leave the world before the new one's first step, or they shove it.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.h"

namespace {

class NextTowerTest : public testing_support::GameTest {};

TEST_F(NextTowerTest, TheNextTowerStandsUntouchedByTheLastOnesBlocks) {
  // Row 18 is a tall thin wall: a shove at its set-up spread it by up to 17 cm.
  crumble::BattleController::sStartLevelId = 17;
  restartGame();
  ASSERT_TRUE(untilReady());
  auto* battle = crumble::BattleController::mInstance.get();
  battle->mLevelId = 18;
  battle->StartNextLevel();
  frames(200);
  const auto* tower = crumble::GameController::mInstance->mCurrentTower.get();
  ASSERT_NE(tower, nullptr);
  float worst = 0.0f;
  for (size_t i = 0; i < tower->mCubesTransform.size() && i < tower->mInitPos.size(); ++i)
    if (const eng::Transform* t = tower->mCubesTransform[i].get())
      worst = std::max(worst, glm::length(t->position() - tower->mInitPos[i]));
  EXPECT_LT(worst, 0.01f);
}

}  // namespace
