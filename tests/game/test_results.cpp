// The result panel in the running game, with the scripted ad SDK: the four
// outcomes of the rewarded offer, the chest and its cards, the timing of the
// stars and the shots line, and the rate prompt's hand-back.
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_layout.h"
#include "game/rewards/rate_game_panel.h"
#include "game/rewards/settle_panel.h"
#include "game/save/account_values.h"
#include "game/services/ad_manager.h"
#include "tests/support/game_fixture.h"

namespace {

using crumble::AdReports;
using crumble::SettlePanel;

constexpr const char* kRewarded = "desktop-rewarded";  // the shipped identity asset's units
constexpr const char* kInter = "desktop-interstitial";

struct RecordingBridge : crumble::PlatformBridge {
  std::vector<std::string> urls;
  void openUrl(const std::string& url) override { urls.push_back(url); }
};

class ResultTest : public testing_support::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    auto bridge = std::make_unique<RecordingBridge>();
    opened = bridge.get();
    crumble::PlatformServices::get().bridge = std::move(bridge);
  }
  SettlePanel& panel() { return *crumble::MainUI::mInstance->mSettlePanel; }
  crumble::PlayerController& player() { return *crumble::PlayerController::mInstance; }
  double now() const { return engine->time().time; }
  /// Boots to level 1 with the ad SDK up (a video ready when `video`).
  void boot(bool video) {
    ASSERT_TRUE(untilReady());
    ads->fire([](const AdReports& r) { r.initialized(); });
    ads->ready[kRewarded] = video;
    frames(1);
  }
  /// Wins the level with `shots` fired, and runs until the panel is open.
  void win(int shots) {
    player().mNormalShot = shots;
    for (const auto& rb : crumble::GameController::mInstance->mCurrentTower->mCubesRigidbody)
      if (rb) engine->destroy(&rb->object());
    for (int f = 0; f < 600 && !panel().object().activeSelf(); ++f) frames(1);
    ASSERT_TRUE(panel().object().activeSelf());
  }
  /// Runs until `done` holds (at most `seconds`); returns the game time it took.
  template <class F>
  double until(F done, double seconds = 30) {
    const double t0 = now();
    while (!done() && now() - t0 < seconds) frames(1);
    return now() - t0;
  }
  bool shown(const eng::Ref<eng::Object>& o) { return o && o->activeSelf(); }
  RecordingBridge* opened = nullptr;
};

TEST_F(ResultTest, TheFourOutcomesOfTheOffer) {
  const struct Case {
    const char* name;
    int chestLevel, starsBefore;  // one shot adds three stars
    bool watch, rewardReported;
    const char* offer;
    bool gold;
    int starsAfter, burstsGained;
    double nextLevelAfter;  // seconds of game time after the choice (or the video's close)
    int interstitials;
  } cases[] = {
      {"missing stars, watched", 1, 2, true, false, "+3", true, 0, 14, 8.0, 0},
      {"missing stars, declined", 1, 2, false, false, "+3", false, 5, 0, 0.0, 1},
      {"upgrade, watched", 0, 3, true, true, "Upgrade!", true, 1, 14, 8.0, 0},
      {"upgrade, declined", 0, 3, false, false, "Upgrade!", false, 1, 7, 6.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    boot(true);
    crumble::AdManager::mInstance->mAdsCD = 0;  // an interstitial request shows one when ready
    ads->ready[kInter] = true;
    crumble::WriteAccountInt("Account.OpenBoxNeedStars",
                             c.chestLevel);  // read when the panel starts
    panel().mStarCount = c.starsBefore;
    win(1);
    until([&] { return shown(panel().mLookAd); });
    ASSERT_TRUE(shown(panel().mLookAd)) << "a video is ready: the offer";
    EXPECT_EQ(panel().mAdText->text, c.offer);
    EXPECT_EQ(panel().mStarCount, c.starsBefore + 3);
    if (std::string(c.offer) == "Upgrade!") {
      EXPECT_EQ(panel().mBoxFillAmount->fillAmount, 1.0f) << "full before any choice";
    }
    const int bursts = player().mCurrentConstant;
    if (c.watch) {
      ads->onShow[kRewarded] = {[](const AdReports& r) { r.rewardedHidden(kRewarded); }};
      if (c.rewardReported)
        ads->onShow[kRewarded].insert(ads->onShow[kRewarded].begin(), [](const AdReports& r) {
          r.rewardedReward(kRewarded, "x", 1);
        });
      panel().LookAd();
      frames(1);  // the close arrives through the main-thread queue
    } else {
      until([&] { return shown(panel().mNoThanks); });
      ASSERT_TRUE(shown(panel().mNoThanks)) << "no thanks comes 2 s after the offer";
      panel().NoThanks();
    }
    bool chestOpened = false, goldSeen = false;
    const double took = until([&] {
      chestOpened |= shown(panel().mBoxOpen);
      goldSeen |= panel().mBoxEmptyImage->sprite == panel().mBoxGoldClose;
      return !panel().object().activeSelf();
    });
    EXPECT_NEAR(took, c.nextLevelAfter, 0.1);
    EXPECT_EQ(goldSeen, c.gold);
    EXPECT_EQ(chestOpened, c.burstsGained > 0);
    EXPECT_EQ(panel().mStarCount, c.starsAfter);
    EXPECT_EQ(player().mCurrentConstant - bursts, c.burstsGained)
        << "two rays held: the burst card";
    EXPECT_EQ(ads->count("showInterstitial"), c.interstitials);
    EXPECT_EQ(crumble::ReadAccountInt("Account.Stars"), c.starsAfter) << "saved on the way out";
  }
}

// While the panel's video is up its buttons are gone: a tap on "No thanks"
// before the ad covers the screen cannot move the level on under the video,
// and the video's close then pays once and moves on once. A video that
// cannot come up after all gives the buttons back.
TEST_F(ResultTest, TheOffersButtonsGoWhileItsVideoIsUp) {
  boot(true);
  win(1);
  until([&] { return shown(panel().mNoThanks); });
  ASSERT_TRUE(shown(panel().mLookAd) && shown(panel().mNoThanks));
  ads->onShow[kRewarded] = {};  // up until closed below
  panel().LookAd();
  EXPECT_FALSE(shown(panel().mLookAd));
  EXPECT_FALSE(shown(panel().mNoThanks)) << "nothing to tap under the video";
  const int level = crumble::MainUI::mInstance->mLevelIndex;
  ads->fire([](const AdReports& r) { r.rewardedHidden(kRewarded); });
  const double took = until([&] { return !panel().object().activeSelf(); });
  EXPECT_NEAR(took, 8.0, 0.2) << "the gold chest, then the next level";
  frames(60 * 10);
  EXPECT_EQ(crumble::MainUI::mInstance->mLevelIndex, level) << "moved on once";

  // The next level's offer: the video fails to come up, and the buttons return.
  ads->ready[kRewarded] = true;  // a fresh video has loaded
  win(1);
  until([&] { return shown(panel().mNoThanks); });
  ASSERT_TRUE(shown(panel().mLookAd) && shown(panel().mNoThanks));
  ads->onShow[kRewarded] = {[](const AdReports& r) { r.rewardedDisplayFailed(kRewarded, -23); }};
  panel().LookAd();
  frames(1);
  EXPECT_TRUE(shown(panel().mLookAd));
  EXPECT_TRUE(shown(panel().mNoThanks));
}

TEST_F(ResultTest, ChestRewardsAndLevels) {
  const struct {
    int held, ash, gold;
  } bursts[] = {{0, 7, 14}, {10, 7, 14}, {11, 3, 6}, {20, 3, 6}, {21, 1, 2}, {400, 1, 2}};
  for (const auto& b : bursts) {
    EXPECT_EQ(SettlePanel::ConstantReward(b.held, false), b.ash) << b.held;
    EXPECT_EQ(SettlePanel::ConstantReward(b.held, true), b.gold) << b.held;
  }

  boot(false);
  SettlePanel& p = panel();
  p.object().setActive(true);
  frames(1);  // the panel's start
  // The last chest level: 17 stars open a chest of 15, 2 stay, the next needs 15 again.
  p.i = 4;
  p.mStarCount = 17;
  player().mCurrentRay = 1;
  player().mCurrentConstant = 3;
  p.GetBox();
  EXPECT_EQ(p.mBoxFillAmount->fillAmount, 0.0f) << "the bar is drawn in the next frame";
  frames(1);
  EXPECT_EQ(p.mBoxFillAmount->fillAmount, 1.0f);
  until([&] { return !shown(p.mBottomStarGameobject); }, 6);
  EXPECT_EQ(p.mStarCount, 2);
  EXPECT_EQ(p.i, 4);
  EXPECT_EQ(p.Need(), 15);
  EXPECT_TRUE(shown(p.mTwoCard)) << "one ray held: two cards";
  EXPECT_EQ(player().mCurrentConstant, 10);
  EXPECT_EQ(player().mCurrentRay, 2);
  EXPECT_EQ(p.mTwoCardRayText->text, "+1");

  // A damaged chest level in the account is brought back into the table.
  crumble::WriteAccountInt("Account.OpenBoxNeedStars", 99);
  p.object().setActive(false);
  eng::Object* copy = engine->instantiate(p.object());
  copy->setActive(true);
  frames(1);
  EXPECT_EQ(copy->getComponent<SettlePanel>()->i, 4);
}

TEST_F(ResultTest, StarsAndTheShotsLineKeepTheirTimes) {
  const struct {
    int shots, stars, lineEnds;
    const char* title;
  } verdicts[] = {{1, 3, 5, "AMAZING!"},      {5, 3, 5, "AMAZING!"},     {6, 2, 10, "GREAT WORK!"},
                  {10, 2, 10, "GREAT WORK!"}, {11, 1, 15, "NICE PLAY!"}, {15, 1, 15, "NICE PLAY!"},
                  {16, 0, 16, "COMPLETED!"}};
  for (const auto& v : verdicts) {
    SCOPED_TRACE(v.shots);
    TearDown();
    SetUp();
    boot(false);
    panel().mStarCount = 0;
    win(v.shots);
    // The verdict runs in the frame after the opening; times count from there.
    frames(1);
    const double t0 = now();
    std::vector<double> appear(3, -1), fly(3, -1);
    double smile = -1;
    until([&] {
      for (int k = 0; k < 3; ++k) {
        const std::string& s = panel().mStarsAni[static_cast<size_t>(k)]->currentState();
        if (s == "Appear" && appear[k] < 0) appear[k] = now() - t0;
        if (s == "Fly" && fly[k] < 0) fly[k] = now() - t0;
      }
      if (smile < 0 && shown(panel().mSmileAni)) smile = now() - t0;
      return smile >= 0 && now() - t0 > smile + 0.5;
    });
    EXPECT_EQ(panel().mTittleText->text, v.title);
    EXPECT_EQ(panel().mLessThanText->text, v.shots >= 16 ? "YOU USE" : "LESS THAN");
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(appear[k], k < v.stars ? k * 1.0 : -1, 0.05) << "star " << k;
      EXPECT_NEAR(fly[k], k < v.stars ? v.stars + 0.2 * k : -1, 0.05) << "star " << k;
    }
    EXPECT_NEAR(smile, v.stars + 0.2 * v.stars, 0.05);
    EXPECT_EQ(panel().mStarCount, v.stars) << "one per landed star";
    EXPECT_EQ(panel().mShotedBallCountText->text, std::to_string(v.lineEnds));
    // The line's three texts sit side by side, however many digits the count has.
    frames(1);
    const eng::Object& line = *panel().mLessThanText->object().parent();
    float right = -1e9f;
    for (int i = 0; i < line.childCount(); ++i) {
      const auto corners = line.child(i)->getComponent<eng::RectTransform>()->worldCorners();
      const auto* text = line.child(i)->getComponent<eng::Text>();
      EXPECT_GE(corners[2].x - corners[0].x,
                eng::TextMeasure::of(*engine).width(text->text, text->fontSize) * 0.99f *
                    engine->input().screenSize().x / 1080.0f)
          << text->text;
      EXPECT_GT(corners[0].x, right) << text->text << " runs into the text before it";
      right = corners[2].x;
    }
    // No video: the next level comes 1.8 s after the smile (the chest is not full).
    until([&] { return !panel().object().activeSelf(); });
    EXPECT_NEAR(now() - t0, smile + 1.8, 0.05);
  }
}

TEST_F(ResultTest, TheRatePromptHandsBackTheNoThanksButton) {
  boot(true);
  crumble::RateGamePanel& rate = *crumble::MainUI::mInstance->mRateGamePanel;
  panel().object().setActive(true);
  rate.ShowRateGame();
  frames(1);
  rate.OnClickStar(3);
  int blue = 0;
  for (const auto& s : rate.mStarList) blue += s->color == rate.mBlueColor;
  EXPECT_EQ(blue, 3);
  EXPECT_TRUE(rate.object().activeSelf()) << "three stars: the prompt stays";
  EXPECT_EQ(eventCount("qtbx_progress_rate"), 1);
  rate.OnClickStar(5);
  rate.OnClickStar(2);  // a later tap recolours (the prompt is on its way out)
  blue = 0;
  for (const auto& s : rate.mStarList) blue += s->color == rate.mBlueColor;
  EXPECT_EQ(blue, 2);
  ASSERT_EQ(opened->urls.size(), 1u);
  EXPECT_EQ(opened->urls[0], "market://details?id=com.crumble.game");
  EXPECT_FALSE(rate.object().activeSelf());
  EXPECT_FALSE(shown(panel().mNoThanks)) << "the offer has not reached its 2-second step";

  // Closed before the offer's step: the step shows the button itself.
  rate.ShowRateGame();
  rate.OnClickBack();
  until([&] { return !rate.object().activeSelf(); }, 2);
  EXPECT_FALSE(shown(panel().mNoThanks));
  panel().CanGetAd();
  until([&] { return shown(panel().mNoThanks); }, 3);
  EXPECT_TRUE(shown(panel().mNoThanks));

  // Open when the step comes: the prompt shows the button as it closes.
  panel().mNoThanks->setActive(false);
  rate.ShowRateGame();
  panel().CanGetAd();
  frames(150);
  EXPECT_FALSE(shown(panel().mNoThanks)) << "the prompt is over the panel";
  rate.OnClickBack();
  until([&] { return shown(panel().mNoThanks); }, 2);
  EXPECT_TRUE(shown(panel().mNoThanks));
}

TEST_F(ResultTest, TheRatePromptHandsNoNoThanksBackOnceTheOffersVideoIsTaken) {
  boot(true);
  crumble::RateGamePanel& rate = *crumble::MainUI::mInstance->mRateGamePanel;
  win(1);
  until([&] { return shown(panel().mNoThanks); });
  // The prompt over the offer; the video taken and closed at once; the
  // prompt's Back then, whose fade ends after the gold chest has opened.
  rate.ShowRateGame();
  rate.mCanShowNothanks = true;
  ads->onShow[kRewarded] = {};
  panel().LookAd();
  ads->fire([](const AdReports& r) { r.rewardedHidden(kRewarded); });
  const int bursts = player().mCurrentConstant;
  frames(10);
  rate.OnClickBack();
  frames(80);
  EXPECT_FALSE(rate.object().activeSelf());
  EXPECT_FALSE(shown(panel().mNoThanks)) << "a No thanks now would open the chest again";
  until([&] { return !panel().object().activeSelf(); });
  EXPECT_EQ(player().mCurrentConstant, bursts + SettlePanel::ConstantReward(bursts, true))
      << "one gold chest";
}

TEST_F(ResultTest, AStoreIdThatIsNoApplicationIdOpensNothing) {
  const struct {
    const char* id;
    bool ok;
  } ids[] = {{"com.crumble.game", true},
             {"a.b", true},
             {"com_x.y2", true},
             {"crumble", false},
             {"com..game", false},
             {"com.2game", false},
             {"com.crumble.game&x=1", false},
             {"com.crumble game", false},
             {"", false},
             {".com.game", false},
             {"com.game.", false}};
  for (const auto& c : ids) EXPECT_EQ(crumble::RateGamePanel::IsPackageName(c.id), c.ok) << c.id;

  boot(false);
  crumble::RateGamePanel& rate = *crumble::MainUI::mInstance->mRateGamePanel;
  auto bad = std::make_shared<crumble::IDAsset>();
  bad->mAPP_ID = "com.crumble.game\" onload=\"x";
  rate.mIDAsset = bad;
  rate.ShowRateGame();
  rate.OnClickStar(5);
  EXPECT_TRUE(opened->urls.empty());
  EXPECT_FALSE(rate.object().activeSelf()) << "the prompt still closes";
}

}  // namespace
