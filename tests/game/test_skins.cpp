// The skin scene in the running game: swipes through the carousel, the new
// skin mark, the shop's three states, the new-skin offer between levels,
// the offer's own camera, and the hidden testers' tools.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/widgets.h"
#include "game/battle/level_flow.h"
#include "game/boot/notice.h"
#include "game/save/account_values.h"
#include "game/save/data_manager.h"
#include "game/services/ad_manager.h"
#include "game/services/vibrate.h"
#include "game/skins/shop_panel.h"
#include "game/skins/skin_manager.h"
#include "game/skins/watch_get_skin_panel.h"
#include "game/tools/test_manager.h"
#include "tests/support/game_fixture.h"

namespace {

using crumble::AdReports;
using crumble::SkinManager;

// Key under which the fake ad service looks up whether a video is ready and what to report when it
// is shown.
constexpr const char* kRewarded = "desktop-rewarded";

// The helpers go through the game's singletons each time they are called, so they work only once
// untilReady has succeeded. That is why each test on this fixture asserts it first.
class SkinTest : public testing_support::GameTest {
 protected:
  SkinManager& skins() { return *SkinManager::mInstance; }
  crumble::ShopPanel& shop() { return *skins().mShopPanel; }
  crumble::MainUI& hud() { return *crumble::MainUI::mInstance; }
  // An empty reference counts as not shown, and so does an active object under a hidden parent.
  bool shown(const eng::Ref<eng::Object>& o) { return o && o->activeInHierarchy(); }
  /// Opens the shop from the HUD's button, as the player does.
  void openShop() {
    hud().ChangeSkinScene();
    frames(2);  // the panel starts
  }
  /// A one-finger swipe across the screen from x0 to x1 at the carousel's height.
  void swipe(float x0, float x1, float y = 960) {
    // Press, five equal moves and release each get their own frame, so the game sees a real drag.
    // From 800 to 300 the finger passes 700, 600, 500 and 400.
    engine->input().pressFinger(0, {x0, y});
    frames(1);
    for (int i = 1; i <= 5; ++i) {
      engine->input().moveFinger(0, {x0 + (x1 - x0) * i / 5.0f, y});
      frames(1);
    }
    engine->input().releaseFinger(0, {x1, y});
    frames(1);
  }
  // The strip that carries the skins slides left as the index rises, so a settled position is
  // minus the index times mTabelSpace.
  float topX() { return skins().mSkinTabelTop->position().x; }
};

TEST_F(SkinTest, SwipesMoveOneSkinAndSnapBackAtTheEnds) {
  ASSERT_TRUE(untilReady());
  openShop();
  ASSERT_TRUE(shown(skins().mSkinRoot));
  EXPECT_FALSE(hud().object().activeSelf()) << "the HUD waits while the shop is open";
  EXPECT_EQ(skins().mCurrentTabelIndex, 0);
  swipe(300, 800);  // right on the first skin
  EXPECT_EQ(skins().mCurrentTabelIndex, 0);
  EXPECT_FLOAT_EQ(topX(), 0.0f) << "snapped back";
  swipe(800, 300);  // left: the next skin
  EXPECT_EQ(skins().mCurrentTabelIndex, 1);
  EXPECT_FLOAT_EQ(topX(), -skins().mTabelSpace);
  // Thirty frames at 60 a second are half a second, enough for the chosen skin to grow and the one
  // left behind to shrink.
  frames(30);  // the scale tweens
  EXPECT_NEAR(skins().SkinAt(1)->transform().localScale().x, skins().mSelectSize, 1e-4f);
  EXPECT_NEAR(skins().SkinAt(0)->transform().localScale().x, skins().mUnselectSize, 1e-4f);
  // Starting from index 1, four of the six swipes reach the last skin at 5. The other two must
  // change nothing.
  for (int i = 0; i < 6; ++i) swipe(800, 300);
  EXPECT_EQ(skins().mCurrentTabelIndex, 5) << "stops at the last skin";
  EXPECT_FLOAT_EQ(topX(), -5 * skins().mTabelSpace);

  // A tap keeps the selection, turns the skin and refreshes the shop.
  engine->input().pressFinger(0, {540, 960});
  // Pressing and releasing at the same point, with no move between, is what makes this a tap and
  // not a swipe.
  frames(1);
  engine->input().releaseFinger(0, {540, 960});
  frames(2);
  EXPECT_EQ(skins().mCurrentTabelIndex, 5);
  EXPECT_EQ(skins().SkinAt(5)->mAni->currentState(), "rotate");
  // Skin 5 is still locked in a new game, so the refreshed shop shows the lock.
  EXPECT_TRUE(shown(shop().mLockImage));

  // Back to the game.
  shop().BackToGame();
  EXPECT_FALSE(shown(skins().mSkinRoot));
  EXPECT_TRUE(hud().object().activeSelf());
  // While the shop is hidden its drag surface is gone: the aim ray meets the scene.
  swipe(800, 300);
  EXPECT_EQ(skins().mCurrentTabelIndex, 5) << "no carousel input during play";
}

TEST_F(SkinTest, SwipesInTheShopNeitherAimNorFireIntoTheHiddenLevel) {
  ASSERT_TRUE(untilReady());
  crumble::PlayerController& player = *crumble::PlayerController::mInstance;
  // Remembered before the shop opens, because the swipes must leave the aim exactly where it was.
  const int ray = player.mCurrentRay;
  openShop();
  for (int i = 0; i < 3; ++i) swipe(800, 300);
  frames(2);
  // The level becomes visible again only here, and two more frames follow, so a press or shot held
  // back while the shop was open would show up in the checks below.
  shop().BackToGame();
  frames(2);
  EXPECT_EQ(eventCount("qtbx_progress_start"), 0);
  EXPECT_EQ(eventCount("qtbx_progress_hit"), 0);
  EXPECT_FALSE(player.mIsStart) << "the level has not started";
  EXPECT_TRUE(player.mBullets.empty());
  // One sum covers the three shot counters: a shot of one of these kinds would make it positive.
  EXPECT_EQ(player.mNormalShot + player.mConstantShot + player.mRayShot, 0);
  EXPECT_FALSE(player.mIsPress);
  EXPECT_EQ(player.mCurrentRay, ray);
  EXPECT_TRUE(hud().mDragToStartImage->activeSelf()) << "the hint still waits for the first aim";
}

TEST_F(SkinTest, TheMarkShowsTheHighestNewSkinAndTheShopShowsEachState) {
  ASSERT_TRUE(untilReady());
  skins().SkinAt(3)->mIsCanLookAdUnlock = true;
  skins().SkinAt(5)->mIsCanLookAdUnlock = true;
  // ShowTip looks for skins that an ad can unlock and that were never used, and takes the highest.
  // With 3 and 5 open it picks 5; once 5 is used it falls back to 3.
  skins().ShowTip();
  EXPECT_EQ(skins().mUnlockedIndex, 5);
  EXPECT_TRUE(hud().mShopTipMark->activeSelf());
  skins().SkinAt(5)->mIsUsed = true;
  skins().ShowTip();
  EXPECT_EQ(skins().mUnlockedIndex, 3);
  skins().SkinAt(3)->mIsUsed = true;
  skins().ShowTip();
  EXPECT_FALSE(hud().mShopTipMark->activeSelf());
  // With no new skin left only the mark goes away. The index keeps its last value, so it must not
  // be read as a sign that something new exists.
  EXPECT_EQ(skins().mUnlockedIndex, 3) << "kept";

  openShop();
  // The shop takes the player's progress from this HUD label, so "3" here turns into "3 / 5" and
  // "3 / 20" below.
  hud().mLevelNumText->text = "3";
  const struct {
    int skin;
    bool have, ad, lock;
    const char *clear, *progress;
  } states[] = {{0, true, false, false, "", ""},
                {1, false, false, true, "CLEAR 5 LEVELS", "3 / 5"},
                {3, false, true, false, "", ""},
                {4, false, false, true, "CLEAR 20 LEVELS", "3 / 20"}};
  // Each state shows exactly one of the three images. Skin 3 offers an ad because it was marked
  // for one earlier in this test, and skin 4 stays locked because it was not.
  for (const auto& s : states) {
    shop().ChangeShopPanelState(s.skin);
    EXPECT_EQ(shown(shop().mHaveImage), s.have) << s.skin;
    EXPECT_EQ(shown(shop().mLookAdImage), s.ad) << s.skin;
    EXPECT_EQ(shown(shop().mLockImage), s.lock) << s.skin;
    // The two texts are checked for locked skins only, as the table leaves them blank for the
    // others.
    if (s.lock) {
      EXPECT_EQ(shop().mClearLevelText->text, s.clear);
      EXPECT_EQ(shop().mUnlockLevelText->text, s.progress);
    }
  }
  // Start on a skin not owned: nothing; on skin 0: the cannon and the game.
  skins().mCurrentTabelIndex = 1;
  // Skin 1 is still locked, so the start button must neither change the cannon nor close the shop.
  shop().UseCurrentCannonToStart();
  EXPECT_TRUE(shown(skins().mSkinRoot));
  // An ad unlocks the selected skin without leaving the shop.
  ads->fire([](const AdReports& r) { r.initialized(); });
  ads->ready[kRewarded] = true;
  // The fake answers a show request with the report that the video was closed. No other report is
  // sent, so closing alone is enough for the unlock here.
  ads->onShow[kRewarded] = {[](const AdReports& r) { r.rewardedHidden(kRewarded); }};
  frames(1);
  skins().mCurrentTabelIndex = 3;
  shop().LookAd();
  // The unlock is checked after a frame, which gives the fake's report time to reach the game.
  frames(1);
  EXPECT_TRUE(skins().SkinAt(3)->mIsUnlocked);
  EXPECT_TRUE(shown(shop().mHaveImage));
  EXPECT_TRUE(shown(skins().mSkinRoot));
  // The same button that did nothing for skin 1 now closes the shop and puts skin 3 on the cannon,
  // since the ad has made it the player's own.
  shop().UseCurrentCannonToStart();
  EXPECT_FALSE(shown(skins().mSkinRoot));
  EXPECT_EQ(crumble::PlayerController::mInstance->mCurrentCannonId, 3);
  crumble::DataManager::mInstance->Flush();
  EXPECT_EQ(crumble::ReadAccountInt("Account.CurrentCannonId"), 3);
  // Putting a cannon to use also marks its skin as used, and that is saved with the choice, so the
  // skin no longer counts as new.
  EXPECT_TRUE(crumble::ReadAccountBool("Account.UsedPAO3"));
}

// A video unlocks the skin that was on screen when the player asked for it:
// a tap that slips a few pixels is no swipe, the carousel turning under a
// pending close changes nothing, and a second tap while the video is up
// takes nothing from it.
TEST_F(SkinTest, AVideoPaysForTheSkinItWasWatchedFor) {
  ASSERT_TRUE(untilReady());
  for (int k = 2; k <= 5; ++k) skins().SkinAt(k)->mIsCanLookAdUnlock = true;
  ads->fire([](const AdReports& r) { r.initialized(); });
  ads->ready[kRewarded] = true;
  ads->onShow[kRewarded] = {};  // the video stays up until closed below
  frames(1);
  openShop();
  skins().mCurrentTabelIndex = 3;
  skins().ShowUp();  // the carousel at rest on skin 3
  skins().mCurrentTabelIndex = 3;
  shop().ChangeShopPanelState(3);
  frames(2);
  ASSERT_TRUE(shown(shop().mLookAdImage));
  const auto c = shop().mLookAdImage->getComponent<eng::RectTransform>()->worldCorners();
  const eng::Vec2 unlock = (c[0] + c[2]) * 0.5f;
  // The thumb slips 6 px to the left as it taps.
  engine->input().pressFinger(0, unlock);
  frames(1);
  engine->input().moveFinger(0, unlock + eng::Vec2(-6, 0));
  frames(1);
  engine->input().releaseFinger(0, unlock + eng::Vec2(-6, 0));
  frames(2);
  EXPECT_EQ(skins().mCurrentTabelIndex, 3) << "a slipping tap is no swipe";
  ASSERT_EQ(ads->count("showRewarded"), 1) << "the tap asked for the video";
  // While the video is up: the carousel is turned, and the button tapped again.
  skins().mCurrentTabelIndex = 4;
  shop().LookAd();
  EXPECT_EQ(ads->count("showRewarded"), 1) << "no second video while one is up";
  ads->fire([](const AdReports& r) { r.rewardedHidden(kRewarded); });
  frames(2);
  EXPECT_TRUE(skins().SkinAt(3)->mIsUnlocked) << "the skin the video was watched for";
  EXPECT_FALSE(skins().SkinAt(4)->mIsUnlocked) << "not the one selected when it closed";
  EXPECT_FALSE(skins().SkinAt(5)->mIsUnlocked);
  // A skin whose level is not reached is not for sale, whatever the carousel shows.
  skins().SkinAt(5)->mIsCanLookAdUnlock = false;
  skins().mCurrentTabelIndex = 5;
  ads->onShow[kRewarded] = {[](const AdReports& r) { r.rewardedHidden(kRewarded); }};
  shop().LookAd();
  frames(2);
  EXPECT_FALSE(skins().SkinAt(5)->mIsUnlocked);
}

TEST_F(SkinTest, TheNewSkinOfferAtLevelCountsFiveTenAndFifteen) {
  ASSERT_TRUE(untilReady());
  crumble::WatchGetSkinPanel& offer = *hud().mWatchGetSkinPanel;
  ads->fire([](const AdReports& r) { r.initialized(); });
  frames(1);
  // Follows the order the flow needs: the level count is set, the skin it earns is opened, and
  // only then is the offer made, since it presents the skin just opened. Counts 5, 10 and 15 stand
  // for skins 1, 2 and 3.
  auto open = [&](int levelCount) {
    hud().mLevelIndex = levelCount;
    crumble::flow::UnlockSkinsFor(levelCount);
    crumble::flow::OfferNewSkin(levelCount);
  };
  // 5: free, no ad.
  open(5);
  ASSERT_TRUE(offer.object().activeSelf());
  EXPECT_TRUE(shown(offer.mNoPlayButton));
  EXPECT_FALSE(shown(offer.mPlayButton));
  EXPECT_FALSE(offer.mNoThanks->object().activeSelf());
  // 182 frames at 60 a second are just over the 3 s delay. The two extra frames keep the check off
  // the exact boundary.
  frames(60 * 3 + 2);
  EXPECT_TRUE(offer.mNoThanks->object().activeSelf()) << "the decline comes after 3 s";
  offer.WatchToUseSkin();
  EXPECT_FALSE(offer.object().activeSelf());
  EXPECT_EQ(crumble::PlayerController::mInstance->mCurrentCannonId, 1);
  // The free offer must not ask for a video at all.
  EXPECT_EQ(ads->count("showRewarded"), 0);

  // 10 with no video: the icon, the take button does nothing; the icon goes within 5 s of a video.
  open(10);
  EXPECT_TRUE(shown(offer.mPlayButton));
  EXPECT_TRUE(shown(offer.mIconAd));
  // No video is ready yet, so the tap must neither close the offer nor give the cannon.
  offer.WatchToUseSkin();
  EXPECT_TRUE(offer.object().activeSelf());
  ads->ready[kRewarded] = true;
  // The offer looks for a video only now and then. 302 frames are a little over 5 s, so at least
  // one look falls after the video became ready.
  frames(60 * 5 + 2);
  EXPECT_FALSE(shown(offer.mIconAd));
  offer.NoThanks();
  EXPECT_EQ(crumble::PlayerController::mInstance->mCurrentCannonId, 1) << "declined: no change";

  // 15 with a video shown and closed: skin 3 on the cannon, saved.
  ads->onShow[kRewarded] = {[](const AdReports& r) { r.rewardedHidden(kRewarded); }};
  open(15);
  EXPECT_EQ(skins().mUnlockedIndex, 3);
  offer.WatchToUseSkin();
  frames(1);
  EXPECT_FALSE(offer.object().activeSelf());
  EXPECT_EQ(crumble::PlayerController::mInstance->mCurrentCannonId, 3);
  // Taking the offer also moves the carousel's selection, although the shop was never opened in
  // this test.
  EXPECT_EQ(skins().mCurrentTabelIndex, 3) << "the shop opens on it";
  crumble::DataManager::mInstance->Flush();
  EXPECT_EQ(crumble::ReadAccountInt("Account.CurrentCannonId"), 3);
  EXPECT_TRUE(crumble::ReadAccountBool("Account.LookAdPAO2")) << "10 reached: skin 2 for an ad";
  // Skin 4 asks for 20 levels, so reaching 15 must not open it.
  EXPECT_FALSE(crumble::ReadAccountBool("Account.LookAdPAO4"));
}

// Covers the whole path of a failed video: the request is sent, the failure is reported back, the
// player is told, and the offer stays open unchanged so that the same button can be tried again.
TEST_F(SkinTest, AVideoThatFailsToComeUpIsSaidAndTheOfferWaits) {
  ASSERT_TRUE(untilReady());
  crumble::WatchGetSkinPanel& offer = *hud().mWatchGetSkinPanel;
  ads->fire([](const AdReports& r) { r.initialized(); });
  ads->ready[kRewarded] = true;
  ads->onShow[kRewarded] = {[](const AdReports& r) { r.rewardedDisplayFailed(kRewarded, -23); }};
  frames(1);
  hud().mLevelIndex = 10;
  crumble::flow::UnlockSkinsFor(10);
  crumble::flow::OfferNewSkin(10);
  ASSERT_TRUE(offer.object().activeSelf());
  offer.WatchToUseSkin();
  frames(2);
  // Proves that the video was really asked for, so the notice below comes from the failure report
  // and not from a missing video.
  EXPECT_EQ(ads->count("showRewarded"), 1);
  ASSERT_NE(crumble::Notice::mInstance, nullptr);
  EXPECT_EQ(crumble::Notice::mInstance->Shown(), crumble::kNoVideoNotice) << "the tap is answered";
  EXPECT_TRUE(offer.object().activeSelf()) << "the offer waits for another try";
  EXPECT_TRUE(shown(offer.mIconAd));
  EXPECT_EQ(crumble::PlayerController::mInstance->mCurrentCannonId, 0)
      << "no cannon without the video";
  // A second tap with a video that comes up gives the cannon.
  ads->onShow[kRewarded] = {[](const AdReports& r) { r.rewardedHidden(kRewarded); }};
  ads->ready[kRewarded] = true;  // the fresh video has loaded
  offer.WatchToUseSkin();
  frames(2);
  EXPECT_FALSE(offer.object().activeSelf());
  // Level count 10 offers skin 2, and the second try gives exactly that one.
  EXPECT_EQ(crumble::PlayerController::mInstance->mCurrentCannonId, 2);
}

TEST_F(SkinTest, ALongSaveTroubleIsShownInLinesThatFitTheStrip) {
  ASSERT_TRUE(untilReady());
  crumble::Notice* notice = crumble::Notice::mInstance;
  ASSERT_NE(notice, nullptr);
  // The long paths have no spaces to break at, which makes this a hard case for wrapping as well
  // as a long one.
  const std::string trouble =
      "Progress cannot be saved in /home/player/.local/share/crumble/Save (cannot write "
      "/home/player/.local/share/crumble/Save/Account.dat (making its temporary file): No space "
      "left on device)";
  crumble::DataManager::mInstance->SetStorageTrouble(trouble);
  // Forty frames are about 0.67 s, more than the half second between two looks.
  frames(40);  // the notice looks at the saves twice a second
  // Shown returns the message as it was given. The line breaks exist only in the text component,
  // which is why the lines are read from there.
  ASSERT_EQ(notice->Shown(), trouble);
  const eng::Text& text = *notice->mText;
  const auto* strip = notice->mStrip->getComponent<eng::RectTransform>();
  const eng::TextMeasure& measure = eng::TextMeasure::of(*engine);
  int lines = 0;
  std::string rebuilt;
  // Walks the lines without copying the text. When no break is left, find gives npos and min cuts
  // it to the length; start then moves past the end and the loop stops. "ab" and "cd" joined by a
  // break count as 2 lines.
  for (size_t start = 0; start <= text.text.size(); ++lines) {
    const size_t end = std::min(text.text.find('\n', start), text.text.size());
    const std::string line = text.text.substr(start, end - start);
    // Measured with the text's own font size, so the width compared is that of the line as it is
    // drawn.
    EXPECT_LE(measure.width(line, text.fontSize), strip->sizeDelta.x) << line;
    rebuilt += line;
    start = end + 1;
  }
  EXPECT_GT(lines, 2) << "so long a message takes several lines";
  EXPECT_GE(strip->sizeDelta.y, lines * text.fontSize) << "the strip holds them";
  // Wrapping may put a break in place of a space, so spaces are removed from both sides before
  // comparing. What remains must match character for character.
  rebuilt.erase(std::remove(rebuilt.begin(), rebuilt.end(), ' '), rebuilt.end());
  std::string words = trouble;
  words.erase(std::remove(words.begin(), words.end(), ' '), words.end());
  EXPECT_EQ(rebuilt, words) << "nothing is cut";
}

TEST_F(SkinTest, TheOffersPictureIsDrawnByACameraOfItsOwnLayer) {
  ASSERT_TRUE(untilReady());
  const crumble::WatchGetSkinPanel& offer = *hud().mWatchGetSkinPanel;
  const auto* camera = offer.mRTCamera->getComponent<eng::Camera>();
  ASSERT_NE(camera, nullptr);
  // Equality, not just a set bit: the camera may draw no other layer, or parts of the level would
  // appear in the picture.
  EXPECT_EQ(camera->cullingMask, 1u << crumble::kSkinPreviewLayer);
  ASSERT_EQ(offer.mDangong.size(), 5u);
  // Every mesh of every model has to be on the preview layer. One left on another layer would be
  // missing from the picture, since this camera would skip it.
  for (const auto& model : offer.mDangong)
    for (const auto* r : model->getComponentsInChildren<eng::MeshRenderer>(true))
      EXPECT_EQ(r->object().layer(), crumble::kSkinPreviewLayer) << r->object().name;
  // And the game's own cameras leave that layer alone.
  const auto* level = crumble::PlayerController::mInstance->mCamera.get();
  EXPECT_FALSE(level->drawsLayer(crumble::kSkinPreviewLayer));
}

TEST_F(SkinTest, TheOffersPictureHasThePixelsItsImageCoversOnTheScreen) {
  ASSERT_TRUE(untilReady());
  crumble::WatchGetSkinPanel& offer = *hud().mWatchGetSkinPanel;
  // Fetched once and read again after each screen change, so the texture has to be resized in
  // place. A replacement would leave this pointer looking at the old size.
  const auto picture = offer.mRTCamera->getComponent<eng::Camera>()->targetTexture;
  ASSERT_NE(picture, nullptr);
  const auto* rect = offer.mPicture->getComponent<eng::RectTransform>();
  ASSERT_NE(rect, nullptr);
  hud().mLevelIndex = 5;
  crumble::flow::UnlockSkinsFor(5);
  crumble::flow::OfferNewSkin(5);
  // Screen sizes, and the picture's side there (the image's pixels, up to 32).
  const struct {
    eng::Vec2 screen;
    int side;
  } cases[] = {{{1080, 1920}, 640}, {{540, 960}, 320}, {{1440, 3120}, 960}, {{4000, 7000}, 1024}};
  // The sides are whole multiples of 32, for example 320 = 10 x 32 and 960 = 30 x 32. The last
  // screen would need more than 1024, where the size is capped.
  for (const auto& c : cases) {
    engine->input().setScreenSize(c.screen);
    frames(2);
    // Corners 0 and 2 lie opposite each other, so the x part of their difference is the image's
    // width in screen pixels.
    const float shown = (rect->worldCorners()[2] - rect->worldCorners()[0]).x;
    EXPECT_EQ(picture->width, c.side) << c.screen.x << " wide, the image " << shown << " px";
    EXPECT_EQ(picture->height, c.side) << c.screen.x << " wide";
    // Whatever the rounding, the picture must not have fewer pixels than the image covers, except
    // beyond the cap. Half a pixel is allowed for float error.
    EXPECT_GE(static_cast<float>(std::min(picture->width, 1024)), std::min(shown, 1024.0f) - 0.5f);
  }
}

TEST_F(SkinTest, ASkinKeyAnOlderArchiveLacksReadsFalseWithAWarning) {
  ASSERT_TRUE(untilReady());
  auto* account = crumble::DataManager::mInstance->getDataItemDeep("Account");
  ASSERT_NE(account, nullptr);
  // A reference to the live list, so erasing here changes the loaded archive itself. Items carry
  // only their own key, while the warning names the full path with "Account." in front.
  auto& items = account->mItemList;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const auto& i) { return i->mKey == "UsedPAO3"; }),
              items.end());
  // Set to true beforehand so that the false seen later must come from SkinGetData and is not just
  // the value it already had.
  skins().SkinAt(3)->mIsUsed = true;
  // Capturing starts only now, so the warning found below was written by the read and not by the
  // start of the game.
  eng::LogCapture log;
  skins().SkinGetData();
  EXPECT_FALSE(skins().SkinAt(3)->mIsUsed);
  EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "Account.UsedPAO3"));
}

// TapSeries is given its times by the caller and needs no engine. The first tap has no predecessor
// and counts nothing, so a limit of 10 is met by the eleventh tap. A gap of 0.25 s is still quick,
// while 0.4 s starts the count again.
TEST(TapSeriesTest, QuickTapsOpenTheToolsAndAPauseStartsAgain) {
  const struct {
    std::vector<float> gaps;  // seconds between taps
    int limit;
    int runs;  // taps that ran the action
  } cases[] = {
      {std::vector<float>(10, 0.2f), 10, 0},  // ten taps (the first counts nothing)
      {std::vector<float>(11, 0.2f), 10, 1},
      {std::vector<float>(12, 0.2f), 10, 2},  // every further quick tap too
      {{0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.4f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}, 10, 0},
      {std::vector<float>(21, 0.25f), 20, 1},
      {std::vector<float>(22, 0.25f), 20, 2},
  };
  for (const auto& c : cases) {
    // A fresh series for each case, or the count left by the one before would carry over.
    crumble::TapSeries taps;
    float t = 10.0f;
    int runs = 0;
    // The clock moves forward inside the call, so each tap is given its own time, and every tap
    // that returns true adds one to runs.
    for (float gap : c.gaps) runs += taps.Tap(t += gap, c.limit);
    EXPECT_EQ(runs, c.runs) << c.gaps.size() << " taps, limit " << c.limit;
  }
}

TEST_F(SkinTest, TheHiddenTapAreasTakeTapsButNotTheShotsReleasedOverThem) {
  ASSERT_TRUE(untilReady());
  auto* tools = hud().object().getComponent<crumble::TestManager>();
  crumble::PlayerController& player = *crumble::PlayerController::mInstance;
  const eng::Vec2 strip{540, 1870};  // the tuning panel's area, top centre
  const eng::Vec2 corner{80, 80};    // the ad debugger's, bottom left
  EXPECT_TRUE(eng::EventSystem::of(*engine).raycastAll(strip).empty() &&
              eng::EventSystem::of(*engine).raycastAll(corner).empty())
      << "nothing is drawn there, so nothing there is UI";
  // A drag that aims at the tower, then slides to the area and lifts there.
  const auto* tower = crumble::GameController::mInstance->mCurrentTower.get();
  const eng::Vec2 aim = fingerFor(tower->mCubesTransform.back()->position());
  for (const eng::Vec2 end : {strip, corner}) {
    const size_t before = player.mBullets.size();
    engine->input().pressFinger(0, aim + eng::Vec2(0, -40));
    frames(1);
    engine->input().moveFinger(0, aim);
    frames(1);
    for (int i = 1; i <= 5; ++i) {
      engine->input().moveFinger(0, aim + (end - aim) * (i / 5.0f));
      frames(1);
    }
    engine->input().releaseFinger(0, end);
    frames(2);
    EXPECT_EQ(player.mBullets.size(), before + 1) << "a drag released at " << end.x << "," << end.y;
  }
  auto* haptics = hud().object().getComponent<crumble::VibrateTest>();
  ASSERT_NE(haptics, nullptr);
  EXPECT_FALSE(tools->mTestPanel->activeSelf());
  EXPECT_FALSE(haptics->mVibratePanel->activeSelf());
  auto tapEleven = [&](eng::Vec2 at) {
    for (int i = 0; i < 11; ++i) {
      engine->input().pressFinger(0, at);
      frames(1);
      engine->input().releaseFinger(0, at);
      frames(5);
    }
  };
  tapEleven(strip);
  EXPECT_TRUE(tools->mTestPanel->activeSelf()) << "eleven quick taps open the tuning panel";
  tools->CloseTestPanel();
  tapEleven({1000, 80});  // the haptics test panel's area, bottom right
  EXPECT_TRUE(haptics->mVibratePanel->activeSelf());
  EXPECT_NE(haptics->mVibratePanel->getComponent<crumble::VibratePanel>(), nullptr);
  EXPECT_EQ(player.mBullets.size(), 2u) << "taps fire nothing";
}

TEST_F(SkinTest, TheTuningPanelTakesWholeNumbersOnly) {
  ASSERT_TRUE(untilReady());
  auto* tools = hud().object().getComponent<crumble::TestManager>();
  ASSERT_NE(tools, nullptr);
  tools->OpenTestPanel();
  EXPECT_TRUE(tools->mTestPanel->activeSelf());
  EXPECT_FALSE(tools->mBulletMass->text.empty()) << "filled with the current values";
  const auto& templates = crumble::PlayerController::mInstance->mBulletTemplate;
  // Read from the first template before any input, as the value that refused text must leave
  // untouched.
  const float before = templates[0]->mRigidbody->mass();
  // Text that merely begins with a number is refused as well: neither "2.5" nor "3 kg" may be read
  // as a whole number.
  for (const char* junk : {"2.5", "junk", "", "3 kg"}) {
    tools->mBulletMass->text = junk;
    tools->ChangeBulletMass();
    EXPECT_EQ(templates[0]->mRigidbody->mass(), before) << junk;
  }
  // Spaces around a whole number are accepted, and the new mass goes to every bullet template, not
  // only the first.
  tools->mBulletMass->text = " 3 ";
  tools->ChangeBulletMass();
  for (const auto& t : templates) EXPECT_EQ(t->mRigidbody->mass(), 3.0f);
  // A block mass while no tower stands is ignored.
  auto* game = crumble::GameController::mInstance.get();
  const float mass = game->mCubeMass;
  engine->destroy(&game->mCurrentTower->object());
  // Gives the destroy a frame to finish before the block mass is changed, so that no tower is
  // standing by then.
  frames(1);
  tools->mCubeMass->text = "7";
  tools->ChangeCubeMass();
  EXPECT_EQ(game->mCubeMass, mass);
  // Twenty-one quick taps on the hidden ad button open the mediation debugger.
  auto* adTest = hud().object().getComponent<crumble::ADTest>();
  ads->fire([](const AdReports& r) { r.initialized(); });
  frames(1);
  // Twenty-one taps 0.1 s apart. The first counts nothing, the next twenty complete the run, and
  // the debugger opens once, on the last tap.
  for (int i = 0; i < 21; ++i) {
    adTest->OnClickADTest();
    frames(6);  // 0.1 s
  }
  EXPECT_EQ(ads->count("showMediationDebugger"), 1);
}

}  // namespace
