// The ad service against the scripted SDK: reports from another thread
// handled on the main thread, the interstitial gate (cool-down, the block
// after a rewarded video, "Account.NoAds"), the rewarded request's actions,
// the retries and what a full-screen ad does to time and music.
#include <thread>

#include "engine/audio/audio.h"
#include "game/save/data_manager.h"
#include "game/services/ad_manager.h"
#include "game/services/af_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/platform_services.h"
#include "tests/support/engine_fixture.h"

namespace {

using crumble::AdManager;
using crumble::AdReports;
using crumble::PlatformServices;
using crumble::ScriptedAdSdk;

constexpr const char* kInter = "inter-unit";
constexpr const char* kRewarded = "rw-unit";

// Each test gets a scripted ad network and a recording attribution SDK in place of the real ones.
// PlatformServices owns both; the fixture keeps plain pointers to drive one and read the other.
// They hold until PlatformServices::reset() in TearDown(), which runs after the engine is
// destroyed.
class AdServiceTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    auto scripted = std::make_unique<ScriptedAdSdk>();
    // Take the plain pointer before the move below, since the unique_ptr is empty afterwards.
    sdk = scripted.get();
    PlatformServices::get().ads = std::move(scripted);
    auto analytics = std::make_unique<crumble::RecordingAttributionSdk>();
    events = analytics.get();
    PlatformServices::get().attribution = std::move(analytics);
  }
  void TearDown() override {
    engine.reset();  // the service lets go of the SDK before it goes
    PlatformServices::reset();
    EngineTest::TearDown();
  }
  /// The service with its data and audio neighbours, started; `banner` may be blanks.
  AdManager* boot(const std::string& banner = "banner-unit", bool initialise = true) {
    eng::Object* o = engine->createObject("Services");
    data = o->addComponent<crumble::DataManager>();
    auto* af = o->addComponent<crumble::AFManager>();
    auto id = std::make_shared<crumble::IDAsset>();
    id->mAFKey = "analytics";
    id->mMaxKey = " sdk-key ";
    id->mAndroidBannerID = banner;
    id->mAndroidInterID = kInter;
    id->mAndroidRWID = kRewarded;
    af->mIDAsset = id;
    auto* audio = o->addComponent<crumble::AudioManager>();
    music = engine->createObject("Music", o)->addComponent<eng::AudioSource>();
    audio->mBGMAudio = music;
    ads = o->addComponent<AdManager>();
    ads->mIDAsset = id;
    // One frame starts the components, so the service has already called setSdkKey and initialize
    // when boot() returns.
    frames(1);
    if (initialise) {
      // fire() delivers the report on another thread and the service only queues it, so the frame
      // after it is needed before IsInit() turns true.
      sdk->fire([](const AdReports& r) { r.initialized(); });
      frames(1);
    }
    return ads;
  }
  /// Runs until the game clock reads `seconds` (0.1 s frames).
  void until(double seconds) {
    while (engine->time().time + 1e-9 < seconds) engine->step(0.1);
  }
  // Names are compared exactly, so a trailing blank in an event's name has to be given here too.
  int events_named(const std::string& name) const {
    int n = 0;
    for (const auto& e : events->events) n += e.name == name;
    return n;
  }

  // None of these pointers owns anything. SetUp() fills the first two; the other three stay null
  // until boot() and point into the engine, so they die with it.
  ScriptedAdSdk* sdk = nullptr;
  crumble::RecordingAttributionSdk* events = nullptr;
  crumble::DataManager* data = nullptr;
  eng::AudioSource* music = nullptr;
  AdManager* ads = nullptr;
};

TEST_F(AdServiceTest, StartsTheSdkAndRequestsEveryUnitOnceInitialisedOnTheMainThread) {
  boot("banner-unit", false);
  EXPECT_EQ(sdk->count("setSdkKey"), 1);
  EXPECT_EQ(sdk->count("initialize"), 1);
  EXPECT_FALSE(ads->IsInit());
  sdk->fire([](const AdReports& r) { r.initialized(); });
  EXPECT_NE(sdk->lastDeliveryThread, std::this_thread::get_id())
      << "the report came from elsewhere";
  EXPECT_FALSE(ads->IsInit()) << "nothing happens on the SDK's thread";
  frames(1);
  EXPECT_TRUE(ads->IsInit());
  // With a unit after the colon only that unit's calls count; the bare call name, used in other
  // tests, counts them for whatever unit.
  EXPECT_EQ(sdk->count("loadInterstitial:inter-unit"), 1);
  EXPECT_EQ(sdk->count("loadRewarded:rw-unit"), 1);
  EXPECT_EQ(sdk->count("createBanner:banner-unit"), 1);
  EXPECT_EQ(sdk->count("setBannerBackgroundColor:banner-unit"), 1);
  sdk->fire([](const AdReports& r) { r.bannerLoaded("banner-unit"); });
  frames(1);
  EXPECT_TRUE(ads->HaveBanner());
}

TEST_F(AdServiceTest, ABlankBannerUnitKeepsOnlyTheBannerOff) {
  boot("   ");
  // An ID of nothing but blanks counts as no unit, so no banner is created, while the two other
  // units are still requested.
  EXPECT_EQ(sdk->count("createBanner"), 0);
  EXPECT_EQ(sdk->count("loadInterstitial"), 1);
  EXPECT_EQ(sdk->count("loadRewarded"), 1);
}

TEST_F(AdServiceTest, TheInterstitialCoolDownCountsFromTheLastAdShown) {
  boot();
  sdk->ready[kInter] = true;
  // until() stops at the first frame at or past its target, so the clock is still short of 30 here
  // and the next until() adds a single 0.1 s frame. The two calls thus sit on either side of the
  // limit.
  until(29.9);
  ads->ShowInterstitials();
  EXPECT_EQ(sdk->count("showInterstitial"), 0) << "29.9 s after the start";
  until(30.0);
  ads->ShowInterstitials();
  EXPECT_EQ(sdk->count("showInterstitial"), 1) << "30.0 s: equal counts as passed";
  EXPECT_EQ(events_named("qtbx_Ad_Inter "), 0) << "no HUD, no event";
  EXPECT_DOUBLE_EQ(engine->time().timeScale, 0.0001);
  EXPECT_EQ(music->volume, 0.0f);
  // Frames still run while the time scale is 0.0001, which is how the close gets handled and the
  // scale restored.
  sdk->fire([](const AdReports& r) { r.interstitialHidden(kInter); });
  frames(1);
  EXPECT_DOUBLE_EQ(engine->time().timeScale, 1.0);
  EXPECT_EQ(music->volume, 1.0f);
  // One request came from the initialisation and the second from the close.
  EXPECT_EQ(sdk->count("loadInterstitial"), 2) << "a fresh one after it was hidden";
}

TEST_F(AdServiceTest, TheFirstInterstitialAfterARewardedVideoIsSwallowed) {
  boot();
  sdk->ready[kRewarded] = true;
  int closes = 0, successes = 0, failures = 0;
  std::thread::id closedOn;
  // Showing the unit plays these reports in order, the close before the reward. A service that
  // dropped the pending actions at the close would lose the player's reward.
  sdk->onShow[kRewarded] = {[](const AdReports& r) { r.rewardedHidden(kRewarded); },
                            [](const AdReports& r) { r.rewardedReward(kRewarded, "coins", 1); }};
  ads->ShowRewardVideo([&] { ++successes; }, [&] { ++failures; },
                       [&] {
                         ++closes;
                         closedOn = std::this_thread::get_id();
                       },
                       "ChestReward");
  EXPECT_EQ(closes + successes, 0) << "the reports wait for the main thread";
  frames(1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(successes, 1) << "the reward after the close is passed on too";
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(closedOn, std::this_thread::get_id());
  EXPECT_EQ(events_named("qtbx_Ad_reward"), 1);
  // One load from the initialisation, one for the video that replaces the shown one.
  EXPECT_EQ(sdk->count("loadRewarded"), 2);

  sdk->ready[kInter] = true;
  // 31 s outlasts the 30 s cool-down, so the refusal that follows can only come from the block the
  // rewarded video left.
  until(engine->time().time + 31.0);
  ads->ShowInterstitials();
  EXPECT_EQ(sdk->count("showInterstitial"), 0) << "swallowed: the block is lifted";
  // No time passes between the two calls, so this also shows that the swallowed request did not
  // restart the cool-down.
  ads->ShowInterstitials();
  EXPECT_EQ(sdk->count("showInterstitial"), 1);
}

TEST_F(AdServiceTest, NoAdsStopsBannersAndInterstitialsButNotRewardedVideos) {
  boot();
  // The entry arrives after the service has started, so a check made only at the start would miss
  // it.
  data->AddData("Account.NoAds", "", "");
  sdk->fire([](const AdReports& r) { r.bannerLoaded("banner-unit"); });
  frames(1);
  EXPECT_FALSE(ads->HaveBanner());
  EXPECT_EQ(sdk->count("showBanner"), 0);
  sdk->ready[kInter] = sdk->ready[kRewarded] = true;
  // Well past the cool-down, which leaves the entry as the reason for the refusal.
  until(40.0);
  ads->ShowInterstitials();
  EXPECT_EQ(sdk->count("showInterstitial"), 0);
  ads->ShowRewardVideo(nullptr, nullptr, nullptr, "ChestReward");
  EXPECT_EQ(sdk->count("showRewarded"), 1);
}

TEST_F(AdServiceTest, WithoutAVideoTheFailureActionRunsAtOnceAndNothingElse) {
  boot("banner-unit", false);
  int failures = 0, others = 0;
  // The SDK itself reports a video as ready, so only the missing initialisation can make the
  // service refuse.
  sdk->ready[kRewarded] = true;
  EXPECT_FALSE(ads->HaveRewardVideo()) << "not initialised yet";
  // No frame runs before the check below: the failure action is called inside ShowRewardVideo(),
  // not queued like the SDK's reports.
  ads->ShowRewardVideo([&] { ++others; }, [&] { ++failures; }, [&] { ++others; }, "ChestReward");
  EXPECT_EQ(failures, 1);
  ads->ShowRewardVideo(nullptr, nullptr, nullptr, "ChestReward");  // no failure action: nothing
  // Two frames give a wrongly queued action the chance to run before the counts are checked.
  frames(2);
  EXPECT_EQ(others, 0);
  EXPECT_EQ(sdk->count("showRewarded"), 0);
}

TEST_F(AdServiceTest, FailedLoadsRetryAndFailedDisplaysGiveTheMusicBack) {
  boot();
  const double t0 = engine->time().time;
  sdk->fire([](const AdReports& r) { r.rewardedLoadFailed(kRewarded, 204); });
  frames(1);
  // t0 is read before the frame that handles the failure, so the 3 s wait starts slightly after
  // it. Checking at 2.9 and 3.2 leaves room for that frame and for the 0.1 s steps.
  until(t0 + 2.9);
  EXPECT_EQ(sdk->count("loadRewarded"), 1);
  until(t0 + 3.2);
  EXPECT_EQ(sdk->count("loadRewarded"), 2) << "a new request 3 s of game time later";

  sdk->ready[kRewarded] = true;
  int others = 0, failures = 0;
  // Nothing is scripted in onShow for this unit, so the ad stays up until the test fires a report
  // itself.
  ads->ShowRewardVideo([&] { ++others; }, [&] { ++failures; }, [&] { ++others; }, "ChestReward");
  EXPECT_EQ(music->volume, 0.0f);
  sdk->fire([](const AdReports& r) { r.rewardedDisplayFailed(kRewarded, -23); });
  frames(1);
  EXPECT_DOUBLE_EQ(engine->time().timeScale, 1.0);
  EXPECT_EQ(music->volume, 1.0f) << "no ad is up: the music plays again";
  EXPECT_EQ(failures, 1) << "the request failed: its caller can tell the player";
  EXPECT_EQ(others, 0) << "no reward and no close";
  // The three are the first request, the retry after the failed load and the one after the failed
  // display, which needs no 3 s wait.
  EXPECT_EQ(sdk->count("loadRewarded"), 3) << "a fresh video at once";
  // The display failure has already used up the request's actions, so this close must call none of
  // them a second time.
  sdk->fire([](const AdReports& r) { r.rewardedHidden(kRewarded); });
  frames(1);
  EXPECT_EQ(others + failures, 1) << "a late report finds no pending actions";
}

}  // namespace
