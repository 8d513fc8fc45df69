/*
 * Checks how game time, fixed steps, delayed calls and routines advance together when frames of a
 * chosen length are run. A small component counts its updates and logs when things happen, and the
 * tests compare those records with the engine clock. Frame lengths are given in real seconds, and
 * the time scale turns them into game time.
 */
#include "tests/support/engine_fixture.h"

namespace {

class Stepper : public eng::Behaviour<Stepper> {
 public:
  int mFixed = 0;
  int mFrames = 0;
  std::vector<double> mInvokedAt;
  std::vector<std::string> mRoutineLog;
  bool mFlag = false;

  // Each log entry carries the frame number at which the routine resumed, so the tests can tell
  // one wait from the next. The routine reads members after its waits, so the component has to
  // outlive it.
  eng::Routine handOver() {
    mRoutineLog.push_back("begin@" + std::to_string(engine().time().frameCount));
    co_await eng::EndOfFrame{};
    mRoutineLog.push_back("endOfFrame@" + std::to_string(engine().time().frameCount));
    co_await eng::WaitUntil{[this] { return mFlag; }};
    mRoutineLog.push_back("until@" + std::to_string(engine().time().frameCount));
    co_await eng::NextFrame{};
    mRoutineLog.push_back("next@" + std::to_string(engine().time().frameCount));
  }

 protected:
  void fixedUpdate() override { ++mFixed; }
  void update() override { ++mFrames; }
};

using TimeTest = testing_support::EngineTest;

TEST_F(TimeTest, TimeScaleSlowsGameTimeAndFixedSteps) {
  auto* s = engine->createObject("S")->addComponent<Stepper>();
  // This frame settles the start, and the step counts below are differences from here on.
  frames(1, 0.02);  // start runs in this frame
  const int before = s->mFixed;
  frames(50, 0.02);
  EXPECT_EQ(s->mFixed - before, 50) << "one fixed step per 0.02 s frame";
  EXPECT_NEAR(engine->time().time, 51 * 0.02, 1e-9);

  engine->time().timeScale = 0.5;
  const int mid = s->mFixed;
  const double t0 = engine->time().time;
  frames(50, 0.02);
  // 50 frames of 0.02 s at half speed add 0.5 s of game time, which is 25 steps of 0.02 s.
  EXPECT_EQ(s->mFixed - mid, 25);
  EXPECT_NEAR(engine->time().time - t0, 0.5, 1e-9);
  EXPECT_NEAR(engine->time().unscaledTime, 101 * 0.02, 1e-9);

  engine->time().timeScale = 0.0001;
  const int frozen = s->mFixed;
  const int framesBefore = s->mFrames;
  frames(100, 0.02);
  // 100 frames add 2 s * 0.0001 = 0.0002 s of game time, a hundredth of one fixed step.
  EXPECT_EQ(s->mFixed - frozen, 0) << "fixed steps become rare";
  EXPECT_EQ(s->mFrames - framesBefore, 100) << "updates still run every frame";

  engine->time().timeScale = 1.0;
  const int capped = s->mFixed;
  frames(1, 5.0);  // a long stall
  EXPECT_LE(s->mFixed - capped, 17) << "a third of a second of catch-up at most";
}

TEST_F(TimeTest, DelayedInvocationUsesScaledTimeAndDiesWithItsComponent) {
  eng::Object* o = engine->createObject("S");
  auto* s = o->addComponent<Stepper>();
  s->invoke([s] { s->mInvokedAt.push_back(s->engine().time().time); }, 0.1);
  // Registered second but due first, so calls run by due time and not in the order they were made.
  s->invoke([s] { s->mInvokedAt.push_back(-1); }, 0.0);
  frames(4, 0.02);
  ASSERT_EQ(s->mInvokedAt.size(), 1u);  // the zero delay ran on the first frame
  frames(2, 0.02);
  ASSERT_EQ(s->mInvokedAt.size(), 2u);
  EXPECT_NEAR(s->mInvokedAt[1], 0.1, 1e-9);

  int ran = 0;
  s->invoke([&ran] { ++ran; }, 0.05);
  // The call is due after 0.05 s, within three frames, but its component goes first. Ten frames
  // leave ample time for a stray call to show.
  engine->destroy(o);
  frames(10, 0.02);
  EXPECT_EQ(ran, 0);
}

// A retry that schedules itself again (an ad load that failed) runs once per
// schedule: the run leaves no copy behind, whatever a moved-from action holds.
TEST_F(TimeTest, AnInvocationThatSchedulesItselfAgainRunsOncePerSchedule) {
  auto* s = engine->createObject("S")->addComponent<Stepper>();
  int runs = 0;
  // The action names itself by reference, so this variable has to stay alive as long as a run is
  // pending.
  std::function<void()> retry = [&] {
    ++runs;
    s->invoke(retry, 0.1);
  };
  s->invoke(retry, 0.1);
  for (int f = 0; f < 50; ++f) frames(1, 0.02);  // one second
  EXPECT_EQ(runs, 10) << "every 0.1 s, no more";
  // Cancelling drops the run that the tenth one scheduled. The 0.4 s that follow would have held
  // about four more.
  s->cancelInvokes();
  frames(20, 0.02);
  EXPECT_EQ(runs, 10);
}

TEST_F(TimeTest, RoutinesWaitForEndOfFrameConditionsAndNextFrame) {
  auto* s = engine->createObject("S")->addComponent<Stepper>();
  s->startRoutine(s->handOver());
  EXPECT_EQ(s->mRoutineLog, (std::vector<std::string>{"begin@0"}))
      << "runs at once to its first wait";
  frames(1);
  // The end of the frame still belongs to frame 0, because the frame count moves on after the
  // routine resumes.
  EXPECT_EQ(s->mRoutineLog.back(), "endOfFrame@0");
  frames(3);
  EXPECT_EQ(s->mRoutineLog.size(), 2u);
  s->mFlag = true;
  // Frames 0 to 3 have passed with the flag unset, so the condition is first met in frame 4.
  frames(1);
  EXPECT_EQ(s->mRoutineLog.back(), "until@4");
  frames(1);
  EXPECT_EQ(s->mRoutineLog.back(), "next@5");
}

TEST_F(TimeTest, OneCapOnScaledTimeKeepsFixedStepsWithTheClock) {
  auto* s = engine->createObject("S")->addComponent<Stepper>();
  frames(1, 0.02);
  // A long frame at a fast time scale: the frame adds at most the maximum
  // scaled time, and the fixed steps cover exactly what the clock added.
  engine->time().timeScale = 3.0;
  const double t0 = engine->time().time;
  const int fixed0 = s->mFixed;
  // 1 s at triple speed would add 3 s, but the cap cuts it to 1/3 s. That holds 16 whole steps of
  // 0.02 s, and the remaining 0.013 s waits for later frames.
  frames(1, 1.0);
  EXPECT_NEAR(engine->time().deltaTime, engine->time().maximumDeltaTime, 1e-9);
  EXPECT_NEAR(engine->time().time - t0, engine->time().maximumDeltaTime, 1e-9);
  EXPECT_EQ(s->mFixed - fixed0, 16) << "1/3 s of scaled time in 0.02 s steps";
  EXPECT_NEAR(engine->time().fixedTime, engine->time().time, engine->time().fixedDeltaTime);
  // Each frame adds 0.05 * 3 = 0.15 s, below the cap, or seven and a half steps. The halves must
  // carry over, or the fixed clock would fall further behind with each frame.
  frames(30, 0.05);
  EXPECT_NEAR(engine->time().fixedTime, engine->time().time, engine->time().fixedDeltaTime)
      << "no scaled time is dropped at a fast time scale";
}

}  // namespace
