#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

std::vector<std::string> gEvents;

class Recorder : public eng::Behaviour<Recorder> {
 public:
  std::string mLabel;
  int mUpdates = 0;
  std::string mSawOnAwake;  // what the component found at awake time

 protected:
  void awake() override {
    gEvents.push_back(mLabel + ".awake");
    if (auto* other = object().engine().find("B")) mSawOnAwake = other->name;
  }
  void onEnable() override { gEvents.push_back(mLabel + ".enable"); }
  void start() override { gEvents.push_back(mLabel + ".start"); }
  void update() override {
    if (mUpdates++ == 0) gEvents.push_back(mLabel + ".update");
  }
  void onDisable() override { gEvents.push_back(mLabel + ".disable"); }
  void onDestroy() override { gEvents.push_back(mLabel + ".destroy"); }
};

class LifecycleTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gEvents.clear();
  }
  Recorder* add(eng::Object* o, const std::string& label) {
    auto* r = o->addComponent<Recorder>();
    r->mLabel = label;
    return r;
  }
  int indexOf(const std::string& e) const {
    for (size_t i = 0; i < gEvents.size(); ++i)
      if (gEvents[i] == e) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(LifecycleTest, SceneLoadWakesEverythingBeforeAnyStartAndStartsBeforeTheFirstStep) {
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
  parent->setActive(false);
  Recorder* r = add(child, "C");
  frames(3);
  EXPECT_TRUE(gEvents.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());

  parent->setActive(true);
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
  engine->suspendAwakes();
  Recorder* r = add(o, "R");
  r->setEnabled(false);
  engine->resumeAwakes();
  frames(2);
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
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "A.destroy"), 1);
  EXPECT_LT(indexOf("B.disable"), indexOf("B.destroy"));
}

TEST_F(LifecycleTest, LookupsFollowDepthFirstOrderAndRespectInactive) {
  eng::Object* root = engine->createObject("root");
  eng::Object* a = engine->createObject("a", root);
  eng::Object* a1 = engine->createObject("a1", a);
  eng::Object* b = engine->createObject("b", root);
  for (auto* o : {root, a, a1, b}) add(o, o->name);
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
  EXPECT_EQ(a1->getComponentInParent<Recorder>()->mLabel, "a1");
  EXPECT_EQ(a1->transform().parent()->object().name, "a");
  EXPECT_EQ(root->transform().find("a/a1"), &a1->transform());
}

}  // namespace
