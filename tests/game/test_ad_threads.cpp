// The ad service on the desktop's simulated network, whose reports leave
// from its worker thread: the whole round of a rewarded video (initialise,
// load, show, the countdown, the reward, the close) reaches the game on the
// main thread, and a network that fails every load keeps retrying. Run under
// ThreadSanitizer by scripts/test-threads.
#include <chrono>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/scene/object.h"
#include "engine/ui/widgets.h"
#include "game/save/data_manager.h"
#include "game/services/ad_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/platform_services.h"
#include "game/services/simulated_ads.h"
#include "tests/support/engine_fixture.h"

namespace {

using crumble::AdManager;

class SimulatedAdsTest : public testing_support::EngineTest {
 protected:
  void TearDown() override {
    engine.reset();
    crumble::PlatformServices::reset();  // stops the network's worker
    EngineTest::TearDown();
  }
  AdManager* boot(crumble::SimulatedAdOptions options) {
    crumble::PlatformServices::get().ads =
        std::make_unique<crumble::SimulatedAdNetwork>(*engine, options);
    eng::Object* o = engine->createObject("Services");
    o->addComponent<crumble::DataManager>();
    auto* audio = o->addComponent<crumble::AudioManager>();
    music = engine->createObject("Music", o)->addComponent<eng::AudioSource>();
    audio->mBGMAudio = music;
    auto id = std::make_shared<crumble::IDAsset>();
    id->mMaxKey = "sdk-secret-123";
    id->mAndroidInterID = "inter";
    id->mAndroidRWID = "rewarded";
    auto* ads = o->addComponent<AdManager>();
    ads->mIDAsset = id;
    return ads;
  }
  /// Frames of 0.1 s with a little real time between them, until `done` (at most 5 s).
  template <class F>
  bool until(F done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      engine->step(0.1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  /// What the mediation debugger lists now.
  std::string debuggerText() {
    crumble::PlatformServices::get().ads->showMediationDebugger();
    engine->step(0.1);
    for (eng::Object* root : engine->scenes().persistentScene().rootObjects())
      if (root->name == "MediationDebugger")
        if (eng::Transform* t = root->transform().find("Units"))
          return t->object().getComponent<eng::Text>()->text;
    return "";
  }
  eng::AudioSource* music = nullptr;
};

TEST_F(SimulatedAdsTest, ARewardedVideoFromLoadToCloseReachesTheMainThread) {
  crumble::SimulatedAdOptions o;
  o.initDelay = o.loadDelay = 0.01;
  o.loadFailRate = o.displayFailRate = 0;
  o.rewardedSeconds = 0.5;
  o.autoClose = true;
  AdManager* ads = boot(o);
  ASSERT_TRUE(until([&] { return ads->HaveRewardVideo(); }));
  const std::thread::id main = std::this_thread::get_id();
  int rewards = 0, closes = 0, failures = 0;
  bool onMain = true;
  ads->ShowRewardVideo(
      [&] {
        ++rewards;
        onMain &= std::this_thread::get_id() == main;
      },
      [&] { ++failures; },
      [&] {
        ++closes;
        onMain &= std::this_thread::get_id() == main;
      },
      "ChestReward");
  EXPECT_DOUBLE_EQ(engine->time().timeScale, 0.0001);
  bool screenSeen = false;
  ASSERT_TRUE(until([&] {
    for (eng::Object* root : engine->scenes().persistentScene().rootObjects())
      screenSeen |= root->name == "SimulatedAd";
    return closes > 0;
  }));
  EXPECT_TRUE(screenSeen) << "the ad was on screen";
  EXPECT_EQ(rewards, 1) << "the reward at the end of the countdown";
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(onMain);
  EXPECT_DOUBLE_EQ(engine->time().timeScale, 1.0);
  EXPECT_EQ(music->volume, 1.0f);
  EXPECT_TRUE(until([&] { return ads->HaveRewardVideo(); })) << "the next video loads";

  // The debugger lists the units and their states.
  const std::string listed = debuggerText();
  EXPECT_NE(listed.find("rewarded  rewarded\n  ready"), std::string::npos) << listed;
  EXPECT_NE(listed.find("interstitial  inter"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("sdk-secret"), std::string::npos) << "the key itself is not shown";
}

TEST_F(SimulatedAdsTest, ANetworkThatFailsEveryLoadKeepsRetrying) {
  crumble::SimulatedAdOptions o;
  o.initDelay = o.loadDelay = 0.0;
  o.loadFailRate = 1.0;
  AdManager* ads = boot(o);
  ASSERT_TRUE(until([&] { return ads->IsInit(); }));
  const double t0 = engine->time().time;
  int failures = 0;
  // Load failures come back, and each one asks again 3 s (rewarded) later.
  EXPECT_TRUE(until([&] { return engine->time().time - t0 > 10.0; }));
  EXPECT_FALSE(ads->HaveRewardVideo());
  const std::string listed = debuggerText();
  const auto at = listed.find("rewarded  rewarded\n  load failed, ");
  ASSERT_NE(at, std::string::npos) << listed;
  EXPECT_GE(std::stoi(listed.substr(at + 34)), 3) << listed;
  ads->ShowRewardVideo(
      nullptr, [&] { ++failures; }, nullptr, "ChestReward");
  EXPECT_EQ(failures, 1);
}

}  // namespace
