/*
 * Checks how scenes load and unload on a running engine, and which engine counts as the current
 * one. The set-up registers three scenes whose builders each make one root carrying a component
 * that counts destructions in a static, so the count tells how many roots have gone. Loads and
 * unloads are only asked for by the calls; stepping frames carries them out, so the checks on
 * their results follow a frames call.
 */
#include "tests/support/engine_fixture.h"

namespace {

class Tracker : public eng::Behaviour<Tracker> {
 public:
  static inline int sDestroyed = 0;

 protected:
  void onDestroy() override { ++sDestroyed; }
};

class SceneTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The count is static and outlives a test, so it starts again from zero here.
    Tracker::sDestroyed = 0;
    for (const char* name : {"LoadGame", "MainUI", "Level"}) {
      // The name is captured by value because the builder runs long after this loop; the pointer
      // stays good since it points to a string literal.
      engine->scenes().registerScene(name, [this, name](eng::Scene& s) {
        engine->createObject(std::string(name) + "Root")->addComponent<Tracker>();
      });
    }
  }
};

TEST_F(SceneTest, SingleAndAdditiveLoadsOverFramesWithUnloading) {
  auto& sm = engine->scenes();
  eng::Object* kept = engine->createObject("Services");
  kept->addComponent<Tracker>();
  engine->dontDestroyOnLoad(kept);

  auto first = sm.loadSceneAsync("LoadGame", eng::LoadSceneMode::Single);
  frames(1);
  ASSERT_TRUE(first->isDone);
  ASSERT_NE(sm.getSceneByName("LoadGame"), nullptr);
  EXPECT_EQ(sm.activeScene()->name(), "LoadGame");
  EXPECT_NE(engine->find("LoadGameRoot"), nullptr) << "builder objects go to the scene being built";

  auto second = sm.loadSceneAsync("MainUI", eng::LoadSceneMode::Additive);
  EXPECT_FALSE(second->isDone);
  frames(1);
  EXPECT_TRUE(second->isDone);
  EXPECT_EQ(sm.sceneCount(), 2);
  EXPECT_EQ(sm.activeScene()->name(), "LoadGame") << "additive keeps the active scene";
  EXPECT_EQ(engine->find("MainUIRoot")->scene()->name(), "MainUI");

  auto unload = sm.unloadSceneAsync("LoadGame");
  ASSERT_TRUE(unload.error.empty());
  frames(1);
  EXPECT_TRUE(unload.operation->isDone);
  EXPECT_EQ(sm.getSceneByName("LoadGame"), nullptr);
  // Only LoadGameRoot has gone; the trackers on MainUIRoot and Services still live.
  EXPECT_EQ(Tracker::sDestroyed, 1);
  EXPECT_EQ(sm.activeScene()->name(), "MainUI");

  const auto missing = sm.unloadSceneAsync("LoadGame");
  EXPECT_EQ(missing.operation, nullptr);
  EXPECT_NE(missing.error.find("LoadGame"), std::string::npos);

  sm.loadSceneAsync("Level", eng::LoadSceneMode::Single);
  frames(1);
  EXPECT_EQ(sm.sceneCount(), 1);
  EXPECT_EQ(sm.getSceneByName("MainUI"), nullptr);
  // MainUIRoot is the second. A count of 3 would mean Services went too.
  EXPECT_EQ(Tracker::sDestroyed, 2);
  EXPECT_NE(engine->find("Services"), nullptr) << "objects marked to survive stay";
}

TEST_F(SceneTest, UnknownSceneIsAnError) {
  eng::LogCapture log;
  auto op = engine->scenes().loadSceneAsync("Nowhere");
  // One frame is enough for a registered scene, so two show that this load does not finish.
  frames(2);
  EXPECT_FALSE(op->isDone);
  EXPECT_TRUE(log.contains(eng::LogLevel::Error, "Nowhere"));
}

}  // namespace

namespace {

// A world made beside the running one (a tower checked while the game
// plays) leaves the current engine alone, made and gone: the saves write
// through the current one, and must not land in the side world's folder.
TEST_F(SceneTest, AnEngineBesideTheRunningOneDoesNotBecomeCurrent) {
  ASSERT_EQ(eng::Engine::current(), engine.get());
  {
    eng::Engine side(eng::EngineConfig{folder / "side", {}, true, true});
    EXPECT_EQ(eng::Engine::current(), engine.get());
    side.step(0.02);
  }
  EXPECT_EQ(eng::Engine::current(), engine.get());
  {
    auto other = std::make_unique<eng::Engine>(eng::EngineConfig{folder / "other", {}, true});
    EXPECT_EQ(eng::Engine::current(), other.get()) << "an ordinary engine still becomes current";
  }
  EXPECT_EQ(eng::Engine::current(), engine.get());
}

}  // namespace
