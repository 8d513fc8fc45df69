/*
 * Steps the engine with components that log or count their lifecycle calls, then checks the order
 * and number of those calls. The first group compares entries in one shared log, which is emptied
 * before each test. The second group hangs small actions on the hooks, so that objects are
 * destroyed, switched off or replaced while the engine is still walking over them. Activation and
 * immediate destruction take effect inside the call, whereas plain destruction and scene loads
 * wait for a point in the frame.
 */
#include <functional>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

// Shared by the Recorder components of a test, so entries from different objects can be compared
// by position.
std::vector<std::string> gEvents;

class Recorder : public eng::Behaviour<Recorder> {
 public:
  std::string mLabel;
  int mUpdates = 0;
  std::string mSawOnAwake;  // what the component found at awake time

 protected:
  void awake() override {
    gEvents.push_back(mLabel + ".awake");
    // Looks up B by name, so A's awake can show whether a later object of the same scene already
    // exists.
    if (auto* other = object().engine().find("B")) mSawOnAwake = other->name;
  }
  void onEnable() override { gEvents.push_back(mLabel + ".enable"); }
  void start() override { gEvents.push_back(mLabel + ".start"); }
  void update() override {
    // Only the first update is logged; otherwise the log would grow with the number of frames and
    // could not be compared whole.
    if (mUpdates++ == 0) gEvents.push_back(mLabel + ".update");
  }
  void onDisable() override { gEvents.push_back(mLabel + ".disable"); }
  void onDestroy() override { gEvents.push_back(mLabel + ".destroy"); }
};

class LifecycleTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The log is global and would otherwise carry entries over from the test before.
    gEvents.clear();
  }
  Recorder* add(eng::Object* o, const std::string& label) {
    auto* r = o->addComponent<Recorder>();
    // The label is set after the component is added, so a test that reads awake entries must delay
    // the wake: by a scene load, an inactive parent or suspended awakes.
    r->mLabel = label;
    return r;
  }
  int indexOf(const std::string& e) const {
    for (size_t i = 0; i < gEvents.size(); ++i)
      if (gEvents[i] == e) return static_cast<int>(i);
    // Real positions start at 0, so a result of 0 or more means that the event was logged.
    return -1;
  }
};

TEST_F(LifecycleTest, SceneLoadWakesEverythingBeforeAnyStartAndStartsBeforeTheFirstStep) {
  // The builder does not run here; it runs when the scene is loaded, and its objects wake after it
  // has made both of them.
  engine->scenes().registerScene("S", [this](eng::Scene& scene) {
    add(engine->createObject("A", nullptr, &scene), "A");
    add(engine->createObject("B", nullptr, &scene), "B");
  });
  auto op = engine->scenes().loadSceneAsync("S", eng::LoadSceneMode::Single);
  EXPECT_FALSE(op->isDone);
  EXPECT_TRUE(gEvents.empty()) << "an asynchronous load waits for the next frame";
  frames(1);
  EXPECT_TRUE(op->isDone);
  // Awake of the first object already sees the second: the whole scene exists.
  auto* a = engine->find("A")->getComponent<Recorder>();
  EXPECT_EQ(a->mSawOnAwake, "B");
  EXPECT_LT(indexOf("B.awake"), indexOf("A.start"));
  EXPECT_LT(indexOf("A.enable"), indexOf("A.start"));
  EXPECT_LT(indexOf("A.start"), indexOf("A.update"));
  EXPECT_LT(indexOf("B.start"), indexOf("B.update"));
}

TEST_F(LifecycleTest, InactiveObjectDoesNotWakeOrStartUntilActivated) {
  eng::Object* parent = engine->createObject("P");
  eng::Object* child = engine->createObject("C", parent);
  // Switched off before the component is added, so the component arrives on an object that is
  // inactive through its parent.
  parent->setActive(false);
  Recorder* r = add(child, "C");
  frames(3);
  EXPECT_TRUE(gEvents.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  // The child's own flag is untouched; only its state in the hierarchy follows the parent.
  EXPECT_TRUE(child->activeSelf());

  parent->setActive(true);
  // Awake and enable run inside setActive, before any frame; start waits for the next frame.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"C.awake", "C.enable"}));
  frames(1);
  EXPECT_EQ(r->mUpdates, 1);
  EXPECT_GE(indexOf("C.start"), 0);

  parent->setActive(false);
  EXPECT_EQ(gEvents.back(), "C.disable");
  frames(2);
  EXPECT_EQ(r->mUpdates, 1) << "no steps while inactive";
  parent->setActive(true);
  frames(1);
  EXPECT_EQ(r->mUpdates, 2);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "C.start"), 1) << "start runs once";
}

TEST_F(LifecycleTest, DisabledComponentWakesButDoesNotStartOrStep) {
  eng::Object* o = engine->createObject("O");
  // Without this the component could wake and be enabled before setEnabled(false) is reached.
  engine->suspendAwakes();
  Recorder* r = add(o, "R");
  r->setEnabled(false);
  engine->resumeAwakes();
  frames(2);
  // A disabled component still wakes, but its enable, start and update wait until it is switched
  // on.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"R.awake"}));
  r->setEnabled(true);
  frames(1);
  EXPECT_EQ(r->mUpdates, 1);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"R.awake", "R.enable", "R.start", "R.update"}));
}

TEST_F(LifecycleTest, DestroyAtEndOfFrameAndAtOnce) {
  eng::Object* a = engine->createObject("A");
  add(a, "A");
  eng::Object* b = engine->createObject("B");
  add(b, "B");
  // These references show the deletion without touching freed memory: they read empty once their
  // target is gone.
  eng::Ref<eng::Object> refA(a), refB(b);
  eng::Ref<Recorder> compA(a->getComponent<Recorder>());
  frames(1);

  engine->destroy(a);
  EXPECT_TRUE(refA) << "destroy waits for the end of the frame";
  frames(1);
  EXPECT_FALSE(refA);
  EXPECT_TRUE(refA == nullptr);
  EXPECT_FALSE(compA) << "references to its components read empty too";

  engine->destroyImmediate(b);
  EXPECT_FALSE(refB);
  // A was destroyed at the end of an earlier frame; its onDestroy must have run exactly once.
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "A.destroy"), 1);
  EXPECT_LT(indexOf("B.disable"), indexOf("B.destroy"));
}

TEST_F(LifecycleTest, LookupsFollowDepthFirstOrderAndRespectInactive) {
  eng::Object* root = engine->createObject("root");
  eng::Object* a = engine->createObject("a", root);
  eng::Object* a1 = engine->createObject("a1", a);
  eng::Object* b = engine->createObject("b", root);
  for (auto* o : {root, a, a1, b}) add(o, o->name);
  // Switched off after its component was added, so b still has one to be found when inactive
  // objects are asked for.
  b->setActive(false);
  auto labels = [](const std::vector<Recorder*>& rs) {
    std::vector<std::string> out;
    for (auto* r : rs) out.push_back(r->mLabel);
    return out;
  };
  EXPECT_EQ(labels(root->getComponentsInChildren<Recorder>()),
            (std::vector<std::string>{"root", "a", "a1"}));
  EXPECT_EQ(labels(root->getComponentsInChildren<Recorder>(true)),
            (std::vector<std::string>{"root", "a", "a1", "b"}));
  // The search upwards begins at the object itself, so a1 finds its own component before that of
  // a.
  EXPECT_EQ(a1->getComponentInParent<Recorder>()->mLabel, "a1");
  EXPECT_EQ(a1->transform().parent()->object().name, "a");
  // The path is relative to root and leaves out root's own name.
  EXPECT_EQ(root->transform().find("a/a1"), &a1->transform());
}

// ---- Faults found in review: each case failed (or crashed under ASan) before its fix.

/// A component whose hooks run a scripted action, for the edge cases below.
class Scripted : public eng::Behaviour<Scripted> {
 public:
  std::string mLabel;
  std::function<void(Scripted&)> mOnAwake, mOnUpdate, mOnDestroy;
  int mAwakes = 0, mStarts = 0, mUpdates = 0, mDestroys = 0;
  // Stays -1 until the first update, so it cannot be mistaken for a frame number.
  long mLastUpdateFrame = -1;

 protected:
  void awake() override {
    // The counters in these hooks go up before the action runs, so an action sees the current call
    // included, as the test for the first update relies on.
    ++mAwakes;
    if (mOnAwake) mOnAwake(*this);
  }
  void start() override { ++mStarts; }
  void update() override {
    ++mUpdates;
    mLastUpdateFrame = engine().time().frameCount;
    if (mOnUpdate) mOnUpdate(*this);
  }
  void onDestroy() override {
    ++mDestroys;
    if (mOnDestroy) mOnDestroy(*this);
  }
};

class LifecycleEdgeTest : public testing_support::EngineTest {
 protected:
  Scripted* add(eng::Object* o, const std::string& label) {
    auto* s = o->addComponent<Scripted>();
    s->mLabel = label;
    return s;
  }
};

TEST_F(LifecycleEdgeTest, IsDestroyingIsTrueRightAfterDestroy) {
  eng::Object* o = engine->createObject("O");
  engine->destroy(o);
  // The flag is set at once, although the object itself lives until the end of the frame.
  EXPECT_TRUE(o->isDestroying());
  eng::Ref<eng::Object> ref(o);
  frames(1);
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleEdgeTest, AChildsOnDestroyThatDestroysItsParentAtOnceIsSafe) {
  // Destroying the parent (whose teardown reaches the child), or the child itself.
  for (const bool destroyParent : {true, false}) {
    eng::Object* parent = engine->createObject("P");
    eng::Object* child = engine->createObject("C", parent);
    eng::Object* sibling = engine->createObject("S", parent);
    Scripted* p = add(parent, "P");
    Scripted* c = add(child, "C");
    Scripted* s = add(sibling, "S");
    eng::Ref<eng::Object> refP(parent), refC(child), refS(sibling);
    int pDestroys = 0, sDestroys = 0;
    p->mOnDestroy = [&](Scripted&) { ++pDestroys; };
    s->mOnDestroy = [&](Scripted&) { ++sDestroys; };
    // With destroyParent true this call is nested inside the parent's own teardown; with false it
    // starts the parent's teardown while the child is still being destroyed. In both cases the
    // whole tree must go, with one onDestroy per component.
    c->mOnDestroy = [parent](Scripted& self) { self.engine().destroyImmediate(parent); };
    engine->destroyImmediate(destroyParent ? parent : child);
    EXPECT_FALSE(refP) << "destroyParent=" << destroyParent;
    EXPECT_FALSE(refC);
    EXPECT_FALSE(refS);
    EXPECT_EQ(pDestroys, 1);
    EXPECT_EQ(sDestroys, 1) << "every component of the tree gets its onDestroy";
    // Kept inside the loop so that any work left from the teardown runs while the counters
    // captured by reference still exist.
    frames(1);
  }
}

TEST_F(LifecycleEdgeTest, ASynchronousSceneLoadFromAnUpdateWaitsForTheEndOfTheFrame) {
  bool afterLoad = false;
  engine->scenes().registerScene("Next", [this](eng::Scene&) { engine->createObject("NextRoot"); });
  engine->scenes().registerScene("First", [&](eng::Scene&) {
    Scripted* s = add(engine->createObject("Caller"), "Caller");
    s->mOnUpdate = [&](Scripted& self) {
      // The scene change is asked for once, on the first update only.
      if (self.mUpdates != 1) return;
      self.engine().scenes().loadScene("Next");
      // Writes to the component after the load call, which would touch freed memory if the load
      // had replaced the scene at once.
      self.mLabel = "still here";  // the caller must not have been freed
      afterLoad = true;
    };
  });
  engine->scenes().loadSceneAsync("First");
  frames(2);
  EXPECT_TRUE(afterLoad);
  EXPECT_EQ(engine->find("Caller"), nullptr)
      << "the load replaced the caller's scene at the end of the frame";
  EXPECT_NE(engine->find("NextRoot"), nullptr);
}

TEST_F(LifecycleEdgeTest, AwakesThatDestroyOrDeactivateDoNotSkipOrReachLaterComponents) {
  // The three components wake together when the object is first activated.
  eng::Object* o = engine->createObject("O");
  o->setActive(false);
  Scripted* a = add(o, "A");
  Scripted* b = add(o, "B");
  Scripted* c = add(o, "C");
  // A stands before B, so removing it moves C from index 2 to index 1. A loop that simply went on
  // to index 2 would miss C.
  b->mOnAwake = [a](Scripted& self) { self.engine().destroyImmediate(a); };
  o->setActive(true);
  frames(1);
  EXPECT_EQ(c->mAwakes, 1) << "the component after the destroyer still wakes";
  EXPECT_EQ(c->mStarts, 1);

  eng::Object* q = engine->createObject("Q");
  q->setActive(false);
  add(q, "D")->mOnAwake = [](Scripted& self) { self.object().setActive(false); };
  Scripted* e = add(q, "E");
  q->setActive(true);
  EXPECT_FALSE(q->activeSelf());
  EXPECT_EQ(e->mAwakes, 0) << "no awake on an object its earlier component deactivated";
  // D has already woken and does not wake again, so its action cannot switch the object off a
  // second time and E gets its turn.
  q->setActive(true);
  EXPECT_EQ(e->mAwakes, 1);
}

TEST_F(LifecycleEdgeTest, ComponentsReEnabledOrReActivatedDuringTheUpdatesStillStepThatFrame) {
  eng::Object* o = engine->createObject("O");
  Scripted* driver = add(o, "Driver");
  eng::Object* other = engine->createObject("Other");
  Scripted* flicker = add(other, "Flicker");
  frames(1);
  // Disabled and enabled again by an earlier component's update in one frame.
  driver->mOnUpdate = [flicker](Scripted&) {
    flicker->setEnabled(false);
    flicker->setEnabled(true);
  };
  // Driver was added first and updates before Flicker, so the switch off and on happens before
  // Flicker's own turn in that frame.
  const int before = flicker->mUpdates;
  frames(1);
  EXPECT_EQ(flicker->mUpdates, before + 1) << "one update, neither missed nor doubled";

  // An already-started object activated again by an earlier component's update.
  driver->mOnUpdate = nullptr;
  other->setActive(false);
  frames(1);
  driver->mOnUpdate = [other](Scripted&) { other->setActive(true); };
  const int paused = flicker->mUpdates;
  frames(1);
  EXPECT_EQ(flicker->mUpdates, paused + 1);
  // The frame counter has already moved on when frames returns, so the frame just run is one less.
  EXPECT_EQ(flicker->mLastUpdateFrame, engine->time().frameCount - 1);
}

TEST_F(LifecycleEdgeTest, CancelInvokesFromAnInvocationStopsOneDueInTheSameFrame) {
  Scripted* s = add(engine->createObject("O"), "O");
  int first = 0, second = 0;
  s->invoke(
      [&] {
        ++first;
        s->cancelInvokes();
      },
      0.05);
  // Due at the same 0.05 s as the first. With steps of 0.02 s both fall due in the third frame, at
  // 0.06 s, so the cancel has to reach a call that is already due.
  s->invoke([&] { ++second; }, 0.05);
  frames(5, 0.02);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

// Has a routine that stops its component's routines, itself included, and then starts another one.
class Restarter : public eng::Behaviour<Restarter> {
 public:
  int mFirstSteps = 0, mSecondSteps = 0;
  bool mResumedAfterStop = false;
  eng::Routine first() {
    ++mFirstSteps;
    co_await eng::NextFrame{};
    ++mFirstSteps;
    // This routine is among those stopped but is still running, so it goes on to its next co_await
    // and is dropped there.
    stopAllRoutines();  // the usual "restart my routine"
    // Must come after the stop, or the new routine would be stopped with the old one.
    startRoutine(second());
    co_await eng::NextFrame{};
    mResumedAfterStop = true;
  }
  eng::Routine second() {
    // Has no end of its own; a growing step count shows that the routine is still being resumed.
    for (;;) {
      ++mSecondSteps;
      co_await eng::NextFrame{};
    }
  }
};

TEST_F(LifecycleEdgeTest, ARoutineThatStopsItsOwnComponentsRoutinesEndsAtItsNextWait) {
  auto* r = engine->createObject("R")->addComponent<Restarter>();
  r->startRoutine(r->first());
  frames(4);
  // One step before the first wait and one after it.
  EXPECT_EQ(r->mFirstSteps, 2);
  EXPECT_FALSE(r->mResumedAfterStop) << "a stopped routine is never resumed";
  EXPECT_GE(r->mSecondSteps, 3) << "the routine it started runs on";
}

}  // namespace
