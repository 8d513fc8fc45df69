/*
 * Checks the tween engine by advancing time in known steps and comparing values, callback times
 * and live tween counts with figures worked out by hand. The frame-driven tests create a tween
 * through the manager, run frames of 0.02 s and then look at the result; the first of those frames
 * starts a tween without moving it, so n frames give n - 1 steps of progress. Manual tweens ignore
 * frames and advance through stepManual. The later tests cover lifetime: tweens end with the
 * object they move, while a sequence that belongs to no object carries on.
 */
#include "engine/tween/tween.h"
#include "engine/ui/ui_tweens.h"
#include "engine/ui/widgets.h"
#include "tests/support/engine_fixture.h"

namespace {

TEST(EaseTest, CurvesAtAFewPoints) {
  // The last two rows pass t outside 0 to 1 and expect the end values, so evaluateEase has to
  // clamp its input. Others can be worked by hand: OutQuad at 0.25 is 1 - 0.75 * 0.75 = 0.4375.
  const struct {
    eng::Ease ease;
    float t, expected;
  } cases[] = {
      {eng::Ease::Linear, 0.25f, 0.25f},     {eng::Ease::OutQuad, 0.5f, 0.75f},
      {eng::Ease::OutQuad, 0.25f, 0.4375f},  {eng::Ease::InQuad, 0.5f, 0.25f},
      {eng::Ease::InOutQuad, 0.25f, 0.125f}, {eng::Ease::InOutQuad, 0.75f, 0.875f},
      {eng::Ease::OutCubic, 0.5f, 0.875f},   {eng::Ease::InOutSine, 0.5f, 0.5f},
      {eng::Ease::OutBounce, 1.0f, 1.0f},    {eng::Ease::OutBack, 0.0f, 0.0f},
      {eng::Ease::OutQuad, -1.0f, 0.0f},     {eng::Ease::InQuad, 2.0f, 1.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(eng::evaluateEase(c.ease, c.t), c.expected, 1e-5f) << int(c.ease) << "@" << c.t;
}

class TweenTest : public testing_support::EngineTest {
 protected:
  // Looks the manager up from the current engine on each call, so no reference is stored in the
  // fixture.
  eng::TweenManager& tweens() { return eng::TweenManager::of(*engine); }
};

TEST_F(TweenTest, FloatTweenWithDefaultEaseAndCallbacks) {
  float v = 0.0f;
  int updates = 0;
  bool done = false;
  tweens()
      .to([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f)
      .onUpdate([&] { ++updates; })
      .onComplete([&] { done = true; });
  frames(1, 0.02);  // starts, no time yet
  EXPECT_FLOAT_EQ(v, 0.0f);
  // 25 steps of 0.02 s reach t = 0.5, where the out-quadratic curve gives 0.75 and so 7.5 of 10.
  frames(25, 0.02);  // 0.5 s
  EXPECT_NEAR(v, 7.5f, 1e-3f) << "out-quadratic by default";
  EXPECT_FALSE(done);
  frames(25, 0.02);
  EXPECT_FLOAT_EQ(v, 10.0f);
  EXPECT_TRUE(done);
  // The starting frame also counts as an update: 1 + 25 + 25 = 51.
  EXPECT_EQ(updates, 51);
  EXPECT_EQ(tweens().activeCount(), 0);
}

TEST_F(TweenTest, IntegerTweenStepsThroughWholeValues) {
  int count = 15;
  std::vector<int> seen;
  tweens()
      .toInt([&] { return count; },
             [&](int x) {
               count = x;
               seen.push_back(x);
             },
             5, 1.0f)
      .setEase(eng::Ease::Linear);
  // 51 frames would finish the tween; the rest show that it stays at 5.
  frames(60, 0.02);
  EXPECT_EQ(count, 5);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i], seen[i - 1]);
  // Ten steps spread over 50 frames repeat each value for several frames. std::unique drops
  // neighbouring repeats only, so a skipped value or a return to an earlier one would still show
  // in the comparison.
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5}));
}

TEST_F(TweenTest, JumpReachesItsTargetWithTheRightApex) {
  eng::Object* ball = engine->createObject("Ball");
  tweens()
      .jump(ball->transform(), {10, 0, 0}, 3.0f, 1, 1.0f)
      .setEase(eng::Ease::Linear)
      .setUpdate(eng::UpdateType::Manual);
  float apex = 0.0f;
  eng::Vec3 atHalf{0.0f};
  for (int i = 1; i <= 20; ++i) {
    // Unlike a frame, the first manual step already moves time: ten steps of 0.05 s land exactly
    // on the middle of the jump, twenty on its end.
    tweens().stepManual(0.05f);
    apex = std::max(apex, ball->transform().position().y);
    if (i == 10) atHalf = ball->transform().position();
  }
  EXPECT_NEAR(apex, 3.0f, 1e-4f);
  EXPECT_NEAR(atHalf.x, 5.0f, 1e-4f);
  EXPECT_NEAR(atHalf.y, 3.0f, 1e-4f) << "the peak is at mid-jump";
  EXPECT_NEAR(ball->transform().position().x, 10.0f, 1e-4f);
  EXPECT_NEAR(ball->transform().position().y, 0.0f, 1e-4f);
}

TEST_F(TweenTest, KillByIdLeavesTheValueAndSkipsCompletion) {
  eng::Object* ball = engine->createObject("Ball");
  bool completed = false;
  tweens().move(ball->transform(), {0, 0, 10}, 1.0f).setId("DoJump1").onComplete([&] {
    completed = true;
  });
  float other = 0.0f;
  tweens().to([&] { return other; }, [&](float x) { other = x; }, 1.0f, 1.0f).setId("DoJump12");
  frames(26, 0.02);
  const eng::Vec3 where = ball->transform().position();
  EXPECT_GT(where.z, 0.0f);
  // The two ids share a prefix, so a count of 1 shows that DoJump12 was not caught as well. kill
  // returns how many tweens it stopped.
  EXPECT_EQ(tweens().kill("DoJump1"), 1) << "ids match whole";
  frames(50, 0.02);
  EXPECT_EQ(ball->transform().position(), where);
  EXPECT_FALSE(completed);
  EXPECT_FLOAT_EQ(other, 1.0f);
}

TEST_F(TweenTest, SequenceOfAThreeStarRewardLandsItsStepsOnTime) {
  std::vector<std::pair<std::string, double>> log;
  auto stamp = [&](std::string what) {
    // what is captured by value because the parameter of stamp is gone by the time the sequence
    // runs the callback; log lives in the test and can be held by reference.
    return [&, what] { log.emplace_back(what, engine->time().time); };
  };
  frames(1, 0.02);
  const double t0 = engine->time().time;
  eng::Sequence& s = tweens().sequence();
  for (int k = 0; k < 3; ++k)
    s.appendCallback(stamp("appear" + std::to_string(k))).appendInterval(1.0f);
  for (int k = 0; k < 3; ++k)
    s.appendCallback(stamp("fly" + std::to_string(k))).appendInterval(0.2f);
  s.appendCallback(stamp("smile")).appendInterval(1.8f);
  s.appendCallback(stamp("decide"));
  // 8 s of frames, well past the last step at 3 * 1.0 + 3 * 0.2 + 1.8 = 5.4 s.
  frames(400, 0.02);
  const std::vector<std::pair<std::string, double>> expected = {
      {"appear0", 0.0}, {"appear1", 1.0}, {"appear2", 2.0}, {"fly0", 3.0},
      {"fly1", 3.2},    {"fly2", 3.4},    {"smile", 3.6},   {"decide", 5.4}};
  ASSERT_EQ(log.size(), expected.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].first, expected[i].first);
    // A callback can run only on a frame, so it may be up to one 0.02 s frame away from its exact
    // time.
    EXPECT_NEAR(log[i].second - t0, expected[i].second, 0.021) << log[i].first;
  }
}

TEST_F(TweenTest, ZeroLengthStepsRunOnTheNextUpdate) {
  int ran = 0;
  tweens()
      .sequence()
      .appendCallback([&] { ++ran; })
      .appendCallback([&] { ++ran; })
      .appendCallback([&] { ++ran; });
  tweens().sequence().appendInterval(0.0f).appendCallback([&] { ran += 10; });
  float v = 0.0f;
  tweens().to([&] { return v; }, [&](float x) { v = x; }, 4.0f, 0.0f);
  // Building a sequence or a tween runs nothing by itself, even at zero length. A single frame
  // then has to finish them all: 3 callbacks and 10 from the second sequence make 13.
  EXPECT_EQ(ran, 0);
  frames(1, 0.02);
  EXPECT_EQ(ran, 13);
  EXPECT_FLOAT_EQ(v, 4.0f);
}

TEST_F(TweenTest, TinyTimeScaleAllButFreezesNormalTweensWhileManualOnesStep) {
  float normal = 0.0f;
  tweens()
      .to([&] { return normal; }, [&](float x) { normal = x; }, 1.0f, 1.0f)
      .setEase(eng::Ease::Linear);
  eng::Object* node = engine->createObject("Preview");
  tweens()
      .move(node->transform(), {0, 0, 2}, 1.0f)
      .setEase(eng::Ease::Linear)
      .setUpdate(eng::UpdateType::Manual);
  engine->time().timeScale = 0.0001;
  // 100 * 0.02 s * 0.0001 is 0.0002 s of scaled time, far below the limit of 0.001.
  frames(100, 0.02);
  EXPECT_LT(normal, 0.001f);
  EXPECT_EQ(node->transform().position().z, 0.0f) << "manual tweens ignore frames";
  // The time scale is still 0.0001 here, yet ten steps of 0.05 s cover half of the way to z = 2.
  for (int i = 0; i < 10; ++i) tweens().stepManual(0.05f);
  EXPECT_NEAR(node->transform().position().z, 1.0f, 1e-4f);
}

TEST_F(TweenTest, ATweenOnADestroyedObjectStopsSilently) {
  eng::Object* block = engine->createObject("Block");
  bool completed = false;
  tweens().scale(block->transform(), {2, 2, 2}, 0.5f).onComplete([&] { completed = true; });
  tweens().jump(block->transform(), {1, 1, 1}, 1.0f, 2, 0.5f);
  // The first frame starts both tweens and four more give 0.08 s, so they are still under way when
  // the block is destroyed.
  frames(5, 0.02);
  engine->destroy(block);
  frames(50, 0.02);  // would touch freed memory if the tweens ran on
  EXPECT_FALSE(completed);
  EXPECT_EQ(tweens().activeCount(), 0);
}

TEST_F(TweenTest, FillAmountTweenStopsWithItsImage) {
  eng::Object* o = engine->createObject("Bar");
  auto* bar = o->addComponent<eng::Image>();
  bar->fillAmount = 0.0f;
  eng::fillTween(tweens(), *bar, 0.5f, 0.2f).setId("currentProgress").setEase(eng::Ease::Linear);
  frames(6, 0.02);  // starts, then 0.1 s
  // 0.1 s is half of the 0.2 s duration, hence half of the 0.5 target.
  EXPECT_NEAR(bar->fillAmount, 0.25f, 1e-3f);
  engine->destroy(o);
  frames(20, 0.02);
  EXPECT_EQ(tweens().countWithId("currentProgress"), 0);
}

TEST_F(TweenTest, ASequenceOutlivesWhatStartedIt) {
  eng::Object* panel = engine->createObject("Panel");
  int ran = 0;
  // The sequence is never given the panel, so destroying the panel must not cancel it.
  tweens().sequence().appendInterval(0.1f).appendCallback([&] { ++ran; });
  engine->destroy(panel);
  frames(10, 0.02);
  EXPECT_EQ(ran, 1);
}

}  // namespace
