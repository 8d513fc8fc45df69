// The core loop played headless through the real scenes: boot, aiming by
// touches through the engine's input, the fire modes, the judge, the finish
// and the move to the next level.
#include <functional>
#include <set>

#include "engine/physics/physics_world.h"
#include "engine/render/renderers.h"
#include "engine/render/screen_capture.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "game/boot/back_gesture.h"
#include "game/boot/setting_panel.h"
#include "game/boot/start_up.h"
#include "game/level/cube_triggers.h"
#include "game/level/level_config.h"
#include "game/rewards/rate_game_panel.h"
#include "game/rewards/settle_panel.h"
#include "game/save/account_values.h"
#include "game/save/data_manager.h"
#include "game/services/af_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/vibrate.h"
#include "game/skins/shop_panel.h"
#include "game/skins/skin_manager.h"
#include "game/skins/watch_get_skin_panel.h"
#include "game/tools/test_manager.h"
#include "tests/support/game_fixture.h"

namespace {

using crumble::BattleController;
using crumble::FireType;
using crumble::GameController;
using crumble::MainUI;
using crumble::PlayerController;

// The accessors look the instance up at each call, so they follow the objects of a new launch
// after restartGame. They dereference without a check, so call untilReady first, and do not keep a
// reference across a restart.
class CoreLoopTest : public testing_support::GameTest {
 protected:
  PlayerController& player() { return *PlayerController::mInstance; }
  BattleController& battle() { return *BattleController::mInstance; }
  /// The first row of the shipped level table that plays `tower`, or -1.
  int rowOf(const std::string& tower) {
    // Reads the table from the resources and not from the battle's own list, which grows by a row
    // when the level id wraps. The index found here is the number sStartLevelId takes.
    const auto rows = crumble::ReadLevelTable(crumble::LevelTableAsset(engine->resources()));
    for (size_t r = 0; r < rows.size(); ++r)
      if (rows[r]->mTowerName == tower) return static_cast<int>(r);
    return -1;
  }
  /// How many samples the aim preview takes of the shipped flight time.
  size_t previewSamples() {
    // Adds up the step as a float instead of dividing, because rounding could make a division
    // differ by one sample. A flight time of 0.12 counts 0, 0.05 and 0.10, so 3 samples.
    size_t n = 0;
    for (float a = 0.0f; a < player().mTime; a += 0.05f) ++n;
    return n;
  }
  /// The name the placed tower of a row of the shipped level table carries.
  std::string towerOfRow(size_t row) {
    // A row past the end throws from at() instead of reading beyond the list.
    return battle().mLevelConfig->mLevels.at(row)->mTowerName + "(Clone)";
  }
  MainUI& hud() { return *MainUI::mInstance; }
  /// The front of the standing tower, where a shot aims.
  eng::Vec3 towerFront() const {
    crumble::TowerSetting* t = GameController::mInstance->mCurrentTower.get();
    // The box starts inside out so the first block sets both corners. With no block left it stays
    // inside out and the point returned is meaningless, so call this only while something stands.
    // Blocks from x -1 to 1 give an aim at x 0.2.
    eng::Vec3 lo(1e9f), hi(-1e9f);
    for (const auto& b : t->mCubesRigidbody)
      if (b) {
        lo = glm::min(lo, b->transform().position());
        hi = glm::max(hi, b->transform().position());
      }
    // A little right of the middle: a pyramid's middle is the gap between two blocks.
    return {(lo.x + hi.x) / 2 + 0.2f, (lo.y + hi.y) / 2 + 0.2f, lo.z - 0.2f};
  }
  /// Every block of the tower knocked off the platform: the judge sees it destroyed.
  void knockEverythingOff() {
    // The references stay in the list and test false once their block is gone, so blocks already
    // lost are skipped. Callers step frames afterwards to let the judge notice.
    for (const auto& rb : GameController::mInstance->mCurrentTower->mCubesRigidbody)
      if (rb) engine->destroy(&rb->object());
  }
  int finishes() const { return eventCount("qtbx_progress_finish"); }
};

// A fresh account starts at level id 0, which the HUD shows as 1 with 2 as the next: the id counts
// from zero, the number on screen from one.
TEST_F(CoreLoopTest, BootReachesLevelOneWithTheLoadingScreenHidden) {
  ASSERT_TRUE(untilReady());
  EXPECT_EQ(engine->scenes().getSceneByName("LoadGame"), nullptr)
      << "the loading scene is unloaded";
  ASSERT_NE(engine->scenes().getSceneByName("Level"), nullptr);
  EXPECT_EQ(engine->scenes().activeScene()->name(), "Level");
  // Either outcome counts as hidden: the loading screen's instance is gone, or it is still there
  // but inactive.
  EXPECT_TRUE(!crumble::LoadingUI::mInstance ||
              !crumble::LoadingUI::mInstance->object().activeInHierarchy());
  EXPECT_EQ(hud().mLevelNumText->text, "1");
  EXPECT_EQ(hud().mLevelNumText2->text, "2");
  EXPECT_EQ(battle().mLevelId, 0);
  EXPECT_EQ(player().mCurrentRay, 2) << "a new account holds two rays";
  ASSERT_GE(analytics->events.size(), 2u);
  // The order matters here as well as the presence: ready comes before the first generate.
  EXPECT_EQ(analytics->events[0].name, "qtbx_progress_ready");
  EXPECT_EQ(analytics->events[1].name, "qtbx_progress_generate");
  EXPECT_EQ(engine->prefs().getInt("StartUp"), 1);
  EXPECT_TRUE(engine->prefs().hasKey("mInstallDate"));
}

TEST_F(CoreLoopTest, EveryEventOfALaunchCarriesThatLaunchsCountAndTheStoredInstallDate) {
  // A missing parameter comes back as "(none)", so the comparison fails with a readable text. The
  // lambda reads the list at each call and so sees the events of the current launch.
  auto field = [&](const std::string& key) {
    for (const auto& [k, v] : analytics->events.at(0).params)
      if (k == key) return v;
    return std::string("(none)");
  };
  for (int launch = 1; launch <= 3; ++launch) {
    // The first round uses the launch the fixture already made; only the second and third start
    // the game again.
    if (launch > 1) restartGame();
    ASSERT_TRUE(untilReady());
    ASSERT_EQ(analytics->events.at(0).name, "qtbx_progress_ready");
    // The value begins with the launch count and a comma, so the second launch gives "2,". Two
    // characters are enough while the count has one digit; a tenth launch would need three.
    EXPECT_EQ(field("TotalGameTime").substr(0, 2), std::to_string(launch) + ",")
        << "launch " << launch;
    EXPECT_EQ(field("InstallDate"), engine->prefs().getString("mInstallDate"))
        << "launch " << launch;
  }
}

// Walks one finger, then two, then one again through the input, checking the list of balls after
// each step. The order matters, since the later counts build on the earlier gestures having fired
// nothing.
TEST_F(CoreLoopTest, ADragAndReleaseFiresOneBallAFrameLaterATapNothingASecondFingerSuspends) {
  ASSERT_TRUE(untilReady());
  // A tap: no aim, no shot.
  engine->input().pressFinger(0, {540, 700});
  frames(1);
  engine->input().releaseFinger(0, {540, 700});
  // A shot leaves one frame after the release, so three frames give a wrongly armed one time to
  // show.
  frames(3);
  EXPECT_TRUE(player().mBullets.empty());

  // A drag: the preview while it moves, the shot the frame after the release.
  const eng::Vec2 at = fingerFor(towerFront());
  // The press starts 150 away from the target in y, so that moving to it is a drag and not a tap.
  engine->input().pressFinger(0, at + eng::Vec2(0, -150));
  frames(1);
  engine->input().moveFinger(0, at);
  frames(1);
  EXPECT_EQ(eventCount("qtbx_progress_start"), 1);
  EXPECT_EQ(player().predictionPoints.size(), previewSamples())
      << "the flight's time in 0.05 s samples";
  EXPECT_GE(player().predictionPoints.size(), 20u) << "sample 19 gives the ball its speed";
  EXPECT_TRUE(player().mPointWriter->hasLine());
  EXPECT_TRUE(player().mRedPoint->activeSelf());
  // A second finger suspends everything until one finger remains; the
  // aiming finger lifting beside it ends the aim without a shot, and the
  // other finger, which never aimed, fires nothing when it lifts.
  engine->input().pressFinger(1, {300, 1000});
  frames(1);
  engine->input().releaseFinger(0, at);
  frames(3);
  EXPECT_TRUE(player().mBullets.empty()) << "no shot while two fingers are down";
  EXPECT_FALSE(player().mPointWriter->hasLine()) << "the ended aim's preview is gone";
  engine->input().releaseFinger(1, {300, 1000});
  frames(3);
  EXPECT_TRUE(player().mBullets.empty()) << "the second finger's lift fires nothing";
  // A drag and release of one finger fires one frame after the release.
  engine->input().pressFinger(0, at + eng::Vec2(0, -150));
  frames(1);
  engine->input().moveFinger(0, at);
  frames(1);
  engine->input().releaseFinger(0, at);
  frames(1);
  // The release only arms the shot and the next frame fires it, which is why the list of balls is
  // still empty below.
  EXPECT_TRUE(player().mLaunch) << "armed by the release";
  EXPECT_TRUE(player().mBullets.empty());
  frames(1);
  EXPECT_EQ(player().mBullets.size(), 1u) << "fired one frame after the release";
  EXPECT_EQ(player().mNormalShot, 1);
  EXPECT_EQ(eventCount("qtbx_progress_hit"), 1);
  // This is the second full aim in the same level; the start event must not be sent again for it.
  dragAndRelease(towerFront());
  EXPECT_EQ(eventCount("qtbx_progress_start"), 1) << "only the level's first aim sends the start";
}

// A gesture that is no shot fires nothing, spends nothing and leaves nothing
// armed: the next plain tap fires nothing either.
TEST_F(CoreLoopTest, AnAimThatEndsWithoutAShotLeavesNothingArmed) {
  ASSERT_TRUE(untilReady());
  // Two opposite corners of the button, halved, give its middle: corners at (100, 200) and (200,
  // 300) give (150, 250). The lambda runs once, before any gesture moves a finger.
  const eng::Vec2 button = [&] {
    const auto c =
        hud().mCurrentRayImage->object().getComponent<eng::RectTransform>()->worldCorners();
    return (c[0] + c[2]) * 0.5f;
  }();
  // Each case ends an aim in a different way. Those marked burst run in burst mode, where a
  // wrongly fired shot would also show in the stock.
  const struct {
    const char* what;
    bool burst;
    std::function<void(eng::Vec2 at)> gesture;
  } cases[] = {
      {"lifted over a button", false,
       [&](eng::Vec2 at) {
         engine->input().pressFinger(0, at + eng::Vec2(0, -150));
         frames(1);
         engine->input().moveFinger(0, at);
         frames(1);
         // The aim is already good at this point; sliding onto the button before lifting is what
         // takes the shot away.
         engine->input().moveFinger(0, button);
         frames(1);
         engine->input().releaseFinger(0, button);
         frames(1);
       }},
      {"an aim that meets nothing (the left fifth of the screen)", true,
       [&](eng::Vec2) {
         engine->input().pressFinger(0, {60, 900});
         frames(1);
         // The aim lies a fifth of the width left of the finger. On a screen 1080 wide that is
         // 216, so a finger at 60 or 100 aims beyond the left edge.
         engine->input().moveFinger(0, {100, 960});
         frames(1);
         engine->input().releaseFinger(0, {100, 960});
         frames(1);
       }},
      {"taken back by the system", false,
       [&](eng::Vec2 at) {
         engine->input().pressFinger(0, at + eng::Vec2(0, -150));
         frames(1);
         engine->input().moveFinger(0, at);
         frames(1);
         engine->input().cancelFinger(0);
         frames(1);
       }},
      {"lifted while a second finger is down", true,
       [&](eng::Vec2 at) {
         engine->input().pressFinger(0, at + eng::Vec2(0, -150));
         frames(1);
         engine->input().moveFinger(0, at);
         frames(1);
         engine->input().pressFinger(1, {300, 1000});
         frames(1);
         engine->input().releaseFinger(0, at);
         frames(1);
         engine->input().releaseFinger(1, {300, 1000});
         frames(1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled up again for each case, because the burst button refuses an empty stock and the check
    // below expects exactly 3.
    player().mCurrentConstant = 3;
    if (c.burst) hud().ChangeConstant();
    const size_t balls = player().mBullets.size();
    c.gesture(fingerFor(towerFront()));
    // One frame more than a shot needs after the release, so one left armed by the gesture would
    // be seen.
    frames(2);
    EXPECT_EQ(player().mBullets.size(), balls) << "no shot";
    EXPECT_FALSE(player().mLaunch);
    EXPECT_EQ(player().mCurrentConstant, 3) << "no burst spent";
    EXPECT_FALSE(player().mPointWriter->hasLine()) << "the preview is gone";
    // A plain tap on the scene afterwards: nothing is left armed to fire.
    engine->input().pressFinger(0, {540, 700});
    frames(1);
    engine->input().releaseFinger(0, {540, 700});
    frames(3);
    EXPECT_EQ(player().mBullets.size(), balls) << "the next tap fires nothing";
    EXPECT_EQ(player().mCurrentConstant, 3);
    // Back to normal mode, so that the burst of one case does not reach the next one or the real
    // shot at the end.
    hud().ChangeNormal();
  }
  dragAndRelease(towerFront());
  frames(1);
  // A count of exactly 1 also shows that none of the gestures above was booked as a normal shot.
  EXPECT_EQ(player().mNormalShot, 1) << "and a real aim still fires";
}

// The aim is a fifth of the width left of the finger, easing off over the
// right two fifths so the finger at the right edge aims at the right edge.
TEST_F(CoreLoopTest, TheAimReachesBothEdgesOfTheScreen) {
  // At width 1080 the shift is 216, so 540 aims at 324. It holds up to 648, which aims at 432;
  // from there 432 of finger travel covers 648 of aim, 1.5 for each pixel, so 864 gives 432 + 216
  // * 1.5 = 756 and 1080 gives 1080.
  const struct {
    float width, finger, aim;
  } table[] = {{1080, 540, 324}, {1080, 648, 432}, {1080, 1080, 1080}, {1080, 864, 756},
               {540, 540, 540},  {540, 216, 108},  {540, 108, 0}};
  for (const auto& t : table) {
    EXPECT_FLOAT_EQ(crumble::AimScreenX(t.finger, t.width), t.aim) << t.width << " " << t.finger;
    // The two functions must undo each other, since one finds the aim from a finger and the other
    // the finger for an aim.
    EXPECT_FLOAT_EQ(crumble::FingerScreenX(t.aim, t.width), t.finger) << t.width << " " << t.aim;
  }
  // A strictly rising aim means that no two fingers share one, so the way back has a single
  // answer. The last pair, 1078 and 1085, reaches past the edge.
  for (float x = 0; x < 1080; x += 7)
    EXPECT_LT(crumble::AimScreenX(x, 1080), crumble::AimScreenX(x + 7, 1080)) << "one way at " << x;
  // What the right edge of the view shows (the platform, off the HUD) can be aimed at.
  ASSERT_TRUE(untilReady());
  auto* cam = player().mCamera.get();
  eng::RaycastHit hit;
  float y = 0;
  // Climbs the right edge in steps of 50 until both finger positions used below are free of UI and
  // the ray hits something. A y of 0 means not found yet; the loop stops at the first hit, so the
  // hit kept is the one for that height.
  for (float at = 200; at < 1700 && y == 0; at += 50) {
    const eng::Ray ray = cam->screenPointToRay({1070, at});
    if (eng::EventSystem::of(*engine).raycastAll({1070, at}).empty() &&
        eng::EventSystem::of(*engine).raycastAll({980, at + 50}).empty() &&
        eng::PhysicsWorld::of(*engine).raycast(ray.origin, ray.direction, hit))
      y = at;
  }
  ASSERT_GT(y, 0) << "the right edge shows the platform somewhere";
  engine->input().pressFinger(0, {980, y + 50});
  frames(1);
  engine->input().moveFinger(0, {1070, y});
  frames(1);
  // The tolerance is needed because the aim only meets the finger at the very edge: on a screen
  // 1080 wide a finger at 1070 aims at 432 + 422 * 1.5 = 1065.
  EXPECT_NEAR(player().mTouchPoint.x, hit.point.x, 0.05f) << "the aim is where the finger is";
}

TEST_F(CoreLoopTest, TheBurstPreviewEndsAtItsMarkerAboveThePlatform) {
  ASSERT_TRUE(untilReady());
  // A burst needs stock before the button lets the mode change.
  player().mCurrentConstant = 3;
  hud().ChangeConstant();
  const eng::Vec2 at = fingerFor(towerFront());
  engine->input().pressFinger(0, at + eng::Vec2(0, -150));
  frames(1);
  // Six moves of 30 go from -150 to 0, so the last one lands on the target itself, where the
  // finger is then released.
  for (int i = 0; i <= 5; ++i) {
    engine->input().moveFinger(0, at + eng::Vec2(0, -150 + 30 * i));
    frames(1);
  }
  ASSERT_EQ(player().predictionPoints.size(), previewSamples());
  EXPECT_TRUE(player().mRedPoint->activeSelf()) << "the burst shows where it goes";
  // Index 19 is the twentieth sample. The comparison is exact, so the marker has to be placed at
  // that very point and not near it.
  EXPECT_EQ(player().mRedPoint->transform().position(), player().predictionPoints[19])
      << "at the straight line's end";
  // Only the points of the drawn line are held to this; predictionPoints covers the whole flight
  // and may go lower.
  for (const eng::Vec3& p : player().mPointWriter->linePoints())
    EXPECT_GT(p.y, 0.0f) << "the line stays above the platform";
  engine->input().releaseFinger(0, at);
  frames(2);
  EXPECT_FALSE(player().mRedPoint->activeSelf());
}

TEST_F(CoreLoopTest, TheBarrelSqueezesWhileThePlayerAimsAndSpringsBack) {
  ASSERT_TRUE(untilReady());
  auto* barrel = GameController::mInstance->mCurrentCannon->object()
                     .getComponentInChildren<eng::SkinnedMeshRenderer>();
  ASSERT_NE(barrel, nullptr);
  ASSERT_GE(barrel->blendShapeCount(), 1);
  // Steps one frame before each reading, so the first value is the weight after one frame in the
  // new state.
  auto weights = [&](int n) {
    std::vector<float> w;
    for (int i = 0; i < n; ++i) {
      frames(1);
      w.push_back(barrel->getBlendShapeWeight(0));
    }
    return w;
  };
  // Sets the press state directly instead of using a finger, so the barrel is tested apart from
  // the aim.
  player().mIsPress = true;
  // The weight rises by 3 a frame and holds at 27 while pressed. Comparing floats exactly works
  // because these whole numbers are held without rounding.
  EXPECT_EQ(weights(12), (std::vector<float>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 27, 27}));
  player().mIsPress = false;
  // The first frame after letting go still reads one step up, 30; then it drops by 5 a frame and
  // rests at 5, not at 0.
  EXPECT_EQ(weights(8), (std::vector<float>{30, 25, 20, 15, 10, 5, 5, 5}));
}

// Follows a stock of one through its last shot for both special modes, then tries to fire with
// nothing held. Later steps rely on the stock the earlier ones used up.
TEST_F(CoreLoopTest, BurstAndRayStockRules) {
  ASSERT_TRUE(untilReady());
  player().mCurrentConstant = 1;
  player().mCurrentRay = 1;
  // A burst with one left: fired, the stock becomes 0, the HUD returns to normal.
  hud().ChangeConstant();
  EXPECT_EQ(player().mFireType, FireType::Constant);
  dragAndRelease(towerFront());
  frames(1);
  EXPECT_EQ(player().mCurrentConstant, 0);
  EXPECT_EQ(player().mConstantShot, 1);
  // Spending the last burst switches the mode back by itself, so the next release fires a normal
  // ball without a button being pressed.
  EXPECT_EQ(player().mFireType, FireType::Normal);
  EXPECT_EQ(hud().mCurrentConstantImage->sprite, hud().mNoSprite);
  dragAndRelease(towerFront());
  frames(1);
  EXPECT_EQ(player().mNormalShot, 1) << "the next release fires a normal ball";

  // A ray with one left: it pushes while the finger drags, costs one on release.
  hud().ChangeRay();
  ASSERT_TRUE(player().mIsRay);
  dragAndRelease(towerFront());
  frames(1);
  EXPECT_EQ(player().mCurrentRay, 0);
  EXPECT_EQ(player().mRayShot, 1);
  EXPECT_EQ(player().mFireType, FireType::Normal);
  // The event's parameters are searched by key, so the place of ItemType in the list does not
  // matter here.
  bool rayEvent = false;
  for (const auto& e : analytics->events)
    for (const auto& [k, v] : e.params)
      rayEvent |= e.name == "qtbx_progress_hit" && k == "ItemType" && v == "Ray";
  EXPECT_TRUE(rayEvent);

  // Modes with nothing held: the buttons refuse, and a forced mode fires and sends nothing.
  hud().ChangeRay();
  EXPECT_EQ(player().mFireType, FireType::Normal);
  // Setting the mode directly goes round the button's check of the stock, so it is the firing
  // itself that has to refuse.
  player().mFireType = FireType::Constant;
  const int hits = eventCount("qtbx_progress_hit");
  dragAndRelease(towerFront());
  frames(1);
  EXPECT_EQ(eventCount("qtbx_progress_hit"), hits);
  EXPECT_EQ(player().mFireType, FireType::Constant) << "the mode stays";
}

// The stock is written to the account and read back by a new launch, so the buttons are tested on
// what was saved, not on what a click set.
TEST_F(CoreLoopTest, TheModeButtonsShowTheStockFromTheFirstFrame) {
  const struct { int bursts, rays; } stocks[] = {{0, 2}, {3, 0}, {0, 0}};
  for (const auto& stock : stocks) {
    // Each round needs a running game before it writes, and the round before has just restarted
    // it.
    ASSERT_TRUE(untilReady());
    crumble::WriteAccountInt("Account.Constant", stock.bursts);
    crumble::WriteAccountInt("Account.Ray", stock.rays);
    crumble::SaveAccountArchive();
    // The restart reads the stock back from the data folder, so it has to be written out first.
    crumble::DataManager::mInstance->Flush();
    restartGame();
    frames(1);
    // Waits only until both controllers exist, at most 200 frames, and not for the whole level to
    // be ready: the buttons must be right from the start.
    for (int i = 0; i < 200 && !(GameController::mInstance && PlayerController::mInstance); ++i)
      frames(1);
    frames(1);
    const std::string held =
        std::to_string(stock.bursts) + " bursts, " + std::to_string(stock.rays) + " rays";
    EXPECT_EQ(hud().mCurrentNormalImage->sprite, hud().mSelectSprite) << held;
    // Any stock above zero shows as held and zero as none, so 3 bursts and 0 rays give the have
    // sprite on one button and the no sprite on the other.
    EXPECT_EQ(hud().mCurrentConstantImage->sprite,
              stock.bursts ? hud().mHaveSprite : hud().mNoSprite)
        << held;
    EXPECT_EQ(hud().mCurrentRayImage->sprite, stock.rays ? hud().mHaveSprite : hud().mNoSprite)
        << held;
  }
}

TEST_F(CoreLoopTest, GlassFallsWithWhatHeldItAndTheRayBreaksIt) {
  // Collects the panes anew at each call, so it follows the current tower after a restart instead
  // of keeping pointers into the old one.
  auto panes = [&] {
    std::vector<crumble::CubeTrigger*> out;
    for (auto* c : GameController::mInstance->mCurrentTower->object()
                       .getComponentsInChildren<crumble::CubeTrigger>())
      out.push_back(c);
    return out;
  };
  const int glassBox = rowOf("GlassBox");
  ASSERT_GE(glassBox, 0) << "a level plays the glass box";
  BattleController::sStartLevelId = glassBox;
  restartGame();
  // The row must be in place before untilReady plays the start of the new launch, which picks the
  // level.
  BattleController::sStartLevelId = glassBox;
  ASSERT_TRUE(untilReady());
  ASSERT_EQ(panes().size(), 8u) << "two courses of four panes";
  battle().mIsPause = true;  // the judge waits; the level goes on
  // Breaks only the lower course, the panes below height 1; the upper ones must then break because
  // nothing holds them.
  for (crumble::CubeTrigger* p : panes())
    if (p->transform().position().y < 1.0f) p->Break();
  frames(60);
  for (crumble::CubeTrigger* p : panes())
    EXPECT_TRUE(p->IsBroken()) << "the pane at " << p->transform().position().y
                               << " has lost what held it";
  frames(60);
  for (crumble::CubeTrigger* p : panes())
    for (const auto& f : p->mFragments) {
      // A broken pane keeps its own height while its pieces move, so the pane's height still tells
      // the course. Pieces already removed are skipped.
      if (f && p->transform().position().y > 2.0f) {
        EXPECT_LT(f->transform().position().y, 1.5f) << "the upper panes' pieces fall";
      }
    }

  // A ray dragged through an untouched glass tower breaks what it passes.
  restartGame();
  BattleController::sStartLevelId = glassBox;
  ASSERT_TRUE(untilReady());
  hud().ChangeRay();
  ASSERT_TRUE(player().mIsRay);
  dragAndRelease(towerFront(), 10);
  int broken = 0;
  // Each broken pane adds 1, as a bool counts as 0 or 1.
  for (crumble::CubeTrigger* p : panes()) broken += p->IsBroken();
  EXPECT_GT(broken, 0) << "the ray does something a player can see";
  // The start row is static and would otherwise carry over into the next test of the same run.
  BattleController::sStartLevelId.reset();
}

// No flush is called between the shots and the restart, so the counts survive only if firing
// itself stores them. Adding one here would empty the test of its point.
TEST_F(CoreLoopTest, ASpentSpecialShotStaysSpentAfterAQuit) {
  ASSERT_TRUE(untilReady());
  player().mCurrentConstant = 3;
  hud().ChangeConstant();
  dragAndRelease(towerFront());
  frames(1);
  ASSERT_EQ(player().mCurrentConstant, 2);
  hud().ChangeRay();
  dragAndRelease(towerFront());
  frames(1);
  // A new account holds two rays, so one is left.
  ASSERT_EQ(player().mCurrentRay, 1);
  // The window closes before anything else saves.
  restartGame();
  ASSERT_TRUE(untilReady());
  EXPECT_EQ(player().mCurrentConstant, 2) << "the burst fired before the quit stays spent";
  EXPECT_EQ(player().mCurrentRay, 1) << "and so does the ray";
}

TEST_F(CoreLoopTest, TryingARowFromTheCommandLineLeavesTheSavedLevelAlone) {
  ASSERT_TRUE(untilReady());
  crumble::WriteAccountInt("Account.Level", 2);
  // Row 2 and level number 29 do not belong together, so a mix-up of the two values would show.
  crumble::WriteAccountInt("Account.LevelIndex", 29);
  crumble::SaveAccountArchive();
  crumble::DataManager::mInstance->Flush();
  restartGame();
  BattleController::sStartLevelId = 20;  // --level 20
  ASSERT_TRUE(untilReady());
  EXPECT_EQ(battle().mLevelId, 20);
  dragAndRelease(towerFront());
  frames(1);
  knockEverythingOff();
  frames(30);
  ASSERT_EQ(finishes(), 1);
  // Writes out whatever is still pending, so a save wrongly made by the tried row would show in
  // the two reads below.
  crumble::DataManager::mInstance->Flush();
  EXPECT_EQ(crumble::ReadAccountInt("Account.Level"), 2) << "the saved row stays";
  EXPECT_EQ(crumble::ReadAccountInt("Account.LevelIndex"), 29) << "the level number stays";
  BattleController::sStartLevelId.reset();
}

// Follows one win through the counters, the saved account, the analytics and the move to the next
// tower, and checks at the end that the finish was not sent twice.
TEST_F(CoreLoopTest, KnockingTheTowerDownFinishesTheLevelOnceAndMovesOn) {
  ASSERT_TRUE(untilReady());
  dragAndRelease(towerFront());
  frames(2);
  knockEverythingOff();
  frames(30);
  EXPECT_EQ(finishes(), 1);
  EXPECT_EQ(eventCount("qtbx_progress_fps"), 1);
  // The number shown counts from one and the row id from zero, so after the first win they are 2
  // and 1.
  EXPECT_EQ(hud().mLevelIndex, 2);
  EXPECT_EQ(battle().mLevelId, 1);
  crumble::DataManager::mInstance->Flush();
  EXPECT_EQ(crumble::ReadAccountInt("Account.Level"), 1);
  EXPECT_EQ(crumble::ReadAccountInt("Account.LevelIndex"), 2);
  EXPECT_EQ(crumble::ReadAccountInt("Account.Stars"), 3) << "one shot: three stars";
  for (const auto& e : analytics->events)
    if (e.name == "qtbx_progress_finish") {
      // The parameters are checked by position up to index 7, so their order is part of what must
      // not change.
      ASSERT_GE(e.params.size(), 8u);
      EXPECT_EQ(e.params[4], (std::pair<std::string, std::string>{"Stage", "1"}));
      EXPECT_EQ(e.params[6], (std::pair<std::string, std::string>{"Hittimes", "1"}));
      EXPECT_EQ(e.params[7], (std::pair<std::string, std::string>{"Number", "0;2"}));
    }
  // The mode buttons fade out under the result panel.
  auto* rayButton = hud().mCurrentRayImage->object().getComponentInParent<eng::CanvasGroup>();
  ASSERT_NE(rayButton, nullptr);
  // Frames are stepped at 60 for each second, so this is about four seconds, enough for the fade
  // to reach zero exactly.
  frames(60 * 4);
  EXPECT_EQ(rayButton->alpha, 0.0f);
  // No video is ready: the result panel moves on to the next level by itself.
  ASSERT_TRUE(untilReady());
  EXPECT_EQ(finishes(), 1) << "finished once";
  EXPECT_EQ(hud().mLevelNumText->text, "2");
  EXPECT_EQ(GameController::mInstance->mCurrentTower->object().name, towerOfRow(1));
  EXPECT_EQ(eventCount("qtbx_progress_generate"), 2);
  EXPECT_FALSE(player().mIsStart) << "the next first drag sends the start again";
}

// The blocks go while the ball is in the air, so it meets nothing and its aimed flight has to end
// by time.
TEST_F(CoreLoopTest, ABallWhoseTargetIsGoneFallsWhenItsFlightEnds) {
  ASSERT_TRUE(untilReady());
  const eng::Vec3 aim = towerFront();
  dragAndRelease(aim);
  frames(1);
  ASSERT_EQ(player().mBullets.size(), 1u);
  crumble::BulletBall* ball = player().mBullets[0].get();
  // The tower goes before the ball arrives (the judge is held so the level goes on).
  battle().mIsPause = true;
  knockEverythingOff();
  // The flight time in seconds becomes frames, the fraction cut off, and two more are added: a
  // time of 1.5 gives 92.
  frames(static_cast<int>(player().mTime * 60) + 2);  // the aimed flight is over
  ASSERT_NE(ball, nullptr);
  EXPECT_FALSE(ball->mLaunch) << "it touched nothing";
  EXPECT_TRUE(ball->mRigidbody->useGravity()) << "it falls by physics now";
  frames(60);
  // The ball may have been removed by now, and a raw pointer does not show that. The list's
  // reference is asked first, so the position is read only while the ball exists.
  EXPECT_TRUE(player().mBullets[0].get() == nullptr ||
              ball->transform().position().y < aim.y - 0.3f)
      << "it does not glide on at the aim's height";
}

TEST_F(CoreLoopTest, AimedShotsWinTheFirstLevel) {
  ASSERT_TRUE(untilReady());
  // Shots at the middle of the tower's front, two seconds apart, as a player
  // would fire them: the gift level falls to a few.
  int shots = 0;
  // Stops at the win or after 8 shots. The front is measured again for each shot, so later ones
  // aim at what still stands.
  while (finishes() == 0 && shots < 8) {
    dragAndRelease(towerFront());
    ++shots;
    for (int i = 0; i < 120 && finishes() == 0; ++i) frames(1);
  }
  EXPECT_EQ(finishes(), 1) << "not won after " << shots << " shots";
  // The loop allows more shots than are accepted here, so a failure tells how many it really took.
  EXPECT_LE(shots, 4);
}

TEST_F(CoreLoopTest, ARayHeldAtTheFinishCostsOneRay) {
  ASSERT_TRUE(untilReady());
  hud().ChangeRay();
  const eng::Vec2 at = fingerFor(towerFront());
  engine->input().pressFinger(0, at + eng::Vec2(0, -100));
  frames(1);
  // The first moved frame aims; from the second on the ray pushes along that aim.
  engine->input().moveFinger(0, at + eng::Vec2(0, -50));
  frames(1);
  engine->input().moveFinger(0, at);
  frames(1);
  // The finger is still down. Only a ray that is pushing at the finish is charged by it, so this
  // has to hold before the tower goes.
  ASSERT_TRUE(player().mClickRayUntilFinish);
  knockEverythingOff();
  frames(20);
  ASSERT_EQ(finishes(), 1);
  // No release was sent, so the finish itself takes the ray: 2 held, 1 left.
  EXPECT_EQ(player().mCurrentRay, 1);
  EXPECT_EQ(player().mRayShot, 1);
  EXPECT_EQ(eventCount("qtbx_progress_hit"), 1) << "the held ray counts as fired";
}

TEST_F(CoreLoopTest, TheLevelIdWrapsAfterTheLevelCountAndTheTableGrowsByRowZero) {
  ASSERT_TRUE(untilReady());
  // Jumps to the last id instead of playing every level. The next win goes back to 0 instead of
  // one further.
  battle().mLevelId = battle().mLevelCount;  // the last id before the wrap
  const size_t rows = battle().mLevelConfig->mLevels.size();
  knockEverythingOff();
  frames(20);
  EXPECT_EQ(battle().mLevelId, 0);
  ASSERT_EQ(battle().mLevelConfig->mLevels.size(), rows + 1);
  // The entries are pointers, so equal means one shared row and not a copy: changing the first row
  // would change the last too.
  EXPECT_EQ(battle().mLevelConfig->mLevels.back(), battle().mLevelConfig->mLevels.front())
      << "the same row";
  ASSERT_TRUE(untilReady());
  EXPECT_EQ(GameController::mInstance->mCurrentTower->object().name, towerOfRow(0));
}

TEST_F(CoreLoopTest, RestartPlacesAFreshTowerWithoutTheGeneratedEvent) {
  ASSERT_TRUE(untilReady());
  // This reference turns false once the old tower is destroyed, which is how the check further
  // down sees it gone.
  eng::Ref<crumble::TowerSetting> first = GameController::mInstance->mCurrentTower;
  hud().OpenSettingPanel();
  EXPECT_TRUE(player().mIsPause);
  // A value the game does not use here, so the 20 below can only come from the restart setting it
  // again.
  eng::PhysicsWorld::of(*engine).setDefaultSolverIterations(3);
  hud().mSettingPanel->Restart();
  EXPECT_FALSE(player().mIsPause);
  EXPECT_EQ(eng::PhysicsWorld::of(*engine).defaultSolverIterations(), 20)
      << "30, then the tower's own";
  frames(2);
  EXPECT_FALSE(first) << "the old tower is gone";
  ASSERT_TRUE(GameController::mInstance->mCurrentTower);
  EXPECT_EQ(GameController::mInstance->mCurrentTower->object().name, towerOfRow(0));
  EXPECT_EQ(eventCount("qtbx_progress_generate"), 1) << "a restart sends no generated event";
  // The flag tells the set-up that the tower comes from a restart; left standing, it would mark
  // the next level's set-up as one too.
  EXPECT_FALSE(hud().mRestartGenerateTower) << "the set-up cleared the flag";
}

// The settings opened in the wait between the win and the result panel:
// closing them gives no aim back, restarting plays no level again, and the
// level finishes once and moves on by one.
TEST_F(CoreLoopTest, TheSettingsBetweenTheWinAndTheResultChangeNothing) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "restart" : "close");
    restartGame();
    ASSERT_TRUE(untilReady());
    // Read in each round instead of taken as 1, since the second launch starts on the same data
    // folder as the first.
    const int level = hud().mLevelIndex;
    const int finishedBefore = finishes();
    dragAndRelease(towerFront());
    frames(2);
    knockEverythingOff();
    // Stops at the frame the level counts as finished, so the settings open in the wait before the
    // result panel.
    for (int i = 0; i < 60 && !battle().IsFinished(); ++i) frames(1);
    ASSERT_TRUE(battle().IsFinished());
    // Kept to compare with later: the same tower afterwards means neither button set up a new one.
    eng::Ref<crumble::TowerSetting> won = GameController::mInstance->mCurrentTower;
    hud().OpenSettingPanel();
    if (restart)
      hud().mSettingPanel->Restart();
    else
      hud().mSettingPanel->CloseSettingPanel();
    EXPECT_TRUE(player().mIsPause) << "no aim comes back to a won level";
    frames(2);
    EXPECT_EQ(GameController::mInstance->mCurrentTower.get(), won.get()) << "no tower set up";
    const size_t balls = player().mBullets.size();
    dragAndRelease(towerFront());
    frames(2);
    EXPECT_EQ(player().mBullets.size(), balls) << "nothing fires at the won tower";
    ASSERT_TRUE(untilReady(60 * 30)) << "the result panel moves on";
    // Six more seconds after the next level is up, so that a second finish still on its way would
    // be counted.
    frames(60 * 6);
    EXPECT_EQ(finishes() - finishedBefore, 1) << "the level finished once";
    EXPECT_EQ(hud().mLevelIndex, level + 1);
    EXPECT_EQ(crumble::ReadAccountInt("Account.LevelIndex"), level + 1);
  }
}

TEST_F(CoreLoopTest, AResumedGameShowsAndReportsTheSavedLevel) {
  ASSERT_TRUE(untilReady());
  // Only the shown number is changed and the row stays at 0, so the texts and the event must
  // follow the saved number, not the row.
  crumble::WriteAccountInt("Account.LevelIndex", 7);
  crumble::SaveAccountArchive();
  crumble::DataManager::mInstance->Flush();
  restartGame();  // a new start on the same data folder
  ASSERT_TRUE(untilReady());
  EXPECT_EQ(hud().mLevelNumText->text, "7");
  EXPECT_EQ(hud().mLevelNumText2->text, "8");
  for (const auto& e : analytics->events) {
    if (e.name != "qtbx_progress_generate") continue;
    // Stage is the last parameter of this event, so one added after it would break the check.
    EXPECT_EQ(e.params.back(), (std::pair<std::string, std::string>{"Stage", "7"}));
  }
}

TEST_F(CoreLoopTest, TheSettingsShowTheStoredSoundAndSwitchItAndTheHaptics) {
  ASSERT_TRUE(untilReady());
  // Good only until the restart, which builds a new panel; the second half of the test takes its
  // own reference.
  crumble::SettingPanel& panel = *hud().mSettingPanel;
  hud().OpenSettingPanel();
  EXPECT_TRUE(panel.mSoundOn->activeSelf());
  panel.SoundOff();
  EXPECT_FALSE(crumble::AudioManager::mInstance->mIsAudioOn);
  panel.HapticOff();
  EXPECT_FALSE(crumble::VibrateManager::mInstance->mIsVibrateOn);
  panel.CloseSettingPanel();
  hud().OpenSettingPanel();
  EXPECT_TRUE(panel.mSoundOff->activeSelf()) << "the panel shows what is stored";
  EXPECT_TRUE(panel.mHapticOff->activeSelf());
  // Both choices outlive the run.
  restartGame();
  ASSERT_TRUE(untilReady());
  EXPECT_FALSE(crumble::AudioManager::mInstance->mIsAudioOn);
  EXPECT_FALSE(crumble::VibrateManager::mInstance->mIsVibrateOn) << "haptics stay off";
  crumble::SettingPanel& again = *hud().mSettingPanel;
  hud().OpenSettingPanel();
  EXPECT_TRUE(again.mHapticOff->activeSelf());
  again.HapticOn();
  restartGame();
  ASSERT_TRUE(untilReady());
  // Switching back on has to be stored as well as switching off.
  EXPECT_TRUE(crumble::VibrateManager::mInstance->mIsVibrateOn);
}

TEST_F(CoreLoopTest, F12WritesAScreenshotAtTwiceTheScreensSizeIntoTheDataFolder) {
  ASSERT_TRUE(untilReady());
  auto& capture = eng::ScreenCapture::of(*engine);
  std::vector<int> sizes;
  // Answers the request in place of the renderer and notes the size asked for. An image of 2 x 2
  // with four bytes a pixel needs the 16 bytes filled in here.
  capture.setProvider([&](const eng::ScreenCapture::Request& r, eng::Pixels& p) {
    sizes.push_back(r.superSize);
    p.width = p.height = 2;
    p.rgba.assign(16, 200);
    return true;
  });
  engine->input().pressKey(eng::key::F12);
  frames(1);
  // The key press in the frame above only asks for the capture; this call carries it out and
  // writes the file.
  capture.process();
  // The provider holds a reference to the local list of sizes, so it is taken off before that list
  // goes out of scope.
  capture.setProvider(nullptr);
  ASSERT_EQ(capture.written().size(), 1u);
  EXPECT_EQ(sizes, std::vector<int>{2});
  const std::filesystem::path file = capture.written()[0];
  EXPECT_EQ(file.parent_path(), folder / "Screenshots");
  // Searching backwards from position 0 can only match at the very start, so this tests for the
  // prefix without scanning the whole name.
  EXPECT_EQ(file.filename().string().rfind("Screenshot_", 0), 0u) << file;
  EXPECT_EQ(file.extension(), ".png");
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(CoreLoopTest, AServiceSceneLoadedAgainKeepsTheRunningServices) {
  ASSERT_TRUE(untilReady());
  crumble::DataManager* data = crumble::DataManager::mInstance;
  // Added but not saved, so a second copy that read the files again would lose it.
  crumble::DataManager::mInstance->AddData("Account.Unsaved", "kept", "");
  engine->scenes().loadSceneAsync(crumble::kFirstScene, eng::LoadSceneMode::Additive);
  frames(3);
  EXPECT_EQ(crumble::DataManager::mInstance.get(), data) << "the second copy does not replace it";
  EXPECT_EQ(crumble::DataManager::mInstance->getDataItemDeep("Account.Unsaved")->mValue, "kept")
      << "and does not reload its files over what is not saved";
  // Looks among the persistent roots, where a second copy that failed to remove itself would show
  // as another one.
  int services = 0;
  for (eng::Object* root : engine->scenes().persistentScene().rootObjects())
    services += root->name == "Services";
  EXPECT_EQ(services, 1);
}

TEST(LaunchCountTest, ThreeLaunchesOnADayThenANewDay) {
  const auto dir = testing_support::makeTempFolder("launches");
  // Each call is a whole launch: a new engine on the same folder, one frame, and the engine closed
  // on return. The registry is cleared in between because its instances are static and would still
  // name the last engine's objects.
  auto launch = [&] {
    eng::Engine engine(eng::EngineConfig{dir, {}});
    eng::SingleInstanceRegistry::resetAll();
    engine.createObject("S")->addComponent<crumble::StartUp>();
    engine.run(1, 0.02);
    return engine.prefs().getInt("StartUp");
  };
  EXPECT_EQ(launch(), 1);
  EXPECT_EQ(launch(), 2);
  EXPECT_EQ(launch(), 3);
  std::string installed;
  {
    // An engine without the start-up component, so opening it to edit the values does not count as
    // a launch. The end of the block closes it before the next launch opens the folder.
    eng::Engine engine(eng::EngineConfig{dir, {}});
    installed = engine.prefs().getString("mInstallDate");
    engine.prefs().setString("Today", "19991231");
    // The highest int, so a 1 afterwards shows that a new day starts over instead of adding to the
    // old count.
    engine.prefs().setInt("StartUp", 2147483647);
  }
  EXPECT_EQ(launch(), 1) << "the first launch of a new day";
  {
    eng::Engine engine(eng::EngineConfig{dir, {}});
    EXPECT_EQ(engine.prefs().getString("mInstallDate"), installed) << "written once";
    // The launch above has stored today's date, so the next one counts on the same day and meets
    // the limit: one more than 2147483647 does not fit an int.
    engine.prefs().setInt("StartUp", 2147483647);
  }
  EXPECT_EQ(launch(), 2147483647) << "a counter at the limit holds there";
  eng::SingleInstanceRegistry::resetAll();
  std::filesystem::remove_all(dir);
}

TEST(BattleRulesTest, StarsForShotsAndColourText) {
  // The rows sit on both sides of each step: 5 and 6, 10 and 11, 15 and 16. From 16 shots on there
  // are no stars.
  const struct {
    int shots, stars;
  } stars[] = {{0, 3}, {5, 3}, {6, 2}, {10, 2}, {11, 1}, {15, 1}, {16, 0}, {40, 0}};
  for (const auto& s : stars)
    EXPECT_EQ(BattleController::StarsForShots(s.shots), s.stars) << s.shots;

  // Each pair of characters is one channel, so 80 gives 128 / 255. A blank before a digit is
  // skipped within its pair, so " 8" is 8 and " F" is 15. What follows the sixth character is
  // ignored; fewer than six, or a pair that is no hex number, gives no colour.
  const struct {
    const char* text;
    bool valid;
    float r, g, b;
  } colours[] = {{"FF8000", true, 1, 128 / 255.0f, 0},
                 {"ff8000", true, 1, 128 / 255.0f, 0},
                 {"FF8000FF", true, 1, 128 / 255.0f, 0},
                 {"FF8000\r", true, 1, 128 / 255.0f, 0},
                 {"FF 8000", true, 1, 8 / 255.0f, 0},
                 {" F8000", true, 15 / 255.0f, 128 / 255.0f, 0},
                 {"#FF800", false, 0, 0, 0},
                 {"FF80", false, 0, 0, 0},
                 {"GG0000", false, 0, 0, 0}};
  for (const auto& c : colours) {
    const auto got = GameController::HexToColor(c.text);
    ASSERT_EQ(got.has_value(), c.valid) << c.text;
    // A refused text has no value to read, so the channel checks apply only to accepted ones.
    if (!got) continue;
    EXPECT_NEAR(got->r, c.r, 1e-4f) << c.text;
    EXPECT_NEAR(got->g, c.g, 1e-4f) << c.text;
    EXPECT_NEAR(got->b, c.b, 1e-4f) << c.text;
    EXPECT_EQ(got->a, 1.0f);
  }
}

}  // namespace

// The back gesture in a browser: it closes the topmost panel through its own
// close button, waits while a panel's way out has not come yet, and at the
// bare level screen is the page's.
TEST_F(CoreLoopTest, TheBackGestureClosesTheTopmostPanelAndAtTheLevelIsThePages) {
  using crumble::AnswerBackGesture;
  using crumble::BackGesture;
  ASSERT_TRUE(untilReady());
  EXPECT_EQ(AnswerBackGesture(*engine), BackGesture::Nothing) << "the bare level";
  hud().OpenSettingPanel();
  ASSERT_TRUE(hud().mSettingPanel->object().activeInHierarchy());
  EXPECT_EQ(AnswerBackGesture(*engine), BackGesture::Closed);
  frames(2);
  EXPECT_FALSE(hud().mSettingPanel->object().activeInHierarchy());
  EXPECT_FALSE(player().mIsPause) << "the aim is back, as after the close button";

  ASSERT_TRUE(hud().mShopButton);
  hud().mShopButton->click();
  frames(30);
  const crumble::SkinManager& skins = *crumble::SkinManager::mInstance;
  ASSERT_TRUE(skins.mSkinRoot->activeInHierarchy());
  EXPECT_EQ(AnswerBackGesture(*engine), BackGesture::Closed);
  frames(30);
  EXPECT_FALSE(skins.mSkinRoot->activeInHierarchy());
  ASSERT_TRUE(untilReady());

  // The result panel with a video on offer: held until its no-thanks shows,
  // then the gesture is the no-thanks.
  ads->fire([](const crumble::AdReports& r) { r.initialized(); });
  // With a video ready the result panel waits for an answer; without one it moves on by itself and
  // there would be nothing to hold.
  ads->ready["desktop-rewarded"] = true;  // the shipped identity asset's unit
  frames(1);
  const int level = hud().mLevelIndex;
  dragAndRelease(towerFront());
  frames(2);
  knockEverythingOff();
  crumble::SettlePanel* result = hud().mSettlePanel.get();
  // Waits for the panel and no longer, at most ten seconds, so that the gesture comes before the
  // no-thanks shows.
  for (int i = 0; i < 60 * 10 && !result->object().activeInHierarchy(); ++i) frames(1);
  ASSERT_TRUE(result->object().activeInHierarchy());
  EXPECT_EQ(AnswerBackGesture(*engine), BackGesture::Held) << "no way out shows yet";
  EXPECT_TRUE(result->object().activeInHierarchy());
  for (int i = 0; i < 60 * 10 && !result->mNoThanks->activeInHierarchy(); ++i) frames(1);
  ASSERT_TRUE(result->mNoThanks->activeInHierarchy());
  EXPECT_EQ(AnswerBackGesture(*engine), BackGesture::Closed);
  ASSERT_TRUE(untilReady(60 * 30)) << "the no-thanks moved on";
  // One level further, so the gesture moved on once, as the button does.
  EXPECT_EQ(hud().mLevelIndex, level + 1);
}

// Every control a player can tap is at least 44 x 44 CSS pixels on a narrow
// phone (390 x 844 at three pixels a CSS pixel): the level, the settings,
// the shop, the result panel with its offer, the rate prompt, the new-cannon
// offer and the testers' panel.
TEST_F(CoreLoopTest, EveryControlIsAtLeast44CssPixelsOnANarrowPhone) {
  // 44 CSS pixels at three pixels each make 132, the least length allowed for the shorter side of
  // a control.
  constexpr float kPixelsPerCss = 3.0f, kThumb = 44.0f * kPixelsPerCss;
  // Set before the scenes load, so that they are laid out for 1170 x 2532 from the start.
  engine->input().setScreenSize({390 * kPixelsPerCss, 844 * kPixelsPerCss});
  ASSERT_TRUE(untilReady());
  ads->fire([](const crumble::AdReports& r) { r.initialized(); });
  ads->ready["desktop-rewarded"] = true;  // the shipped identity asset's unit
  // Collects the names across the screens for the check at the end, which catches a panel that
  // never showed its buttons.
  std::set<std::string> seen;
  auto check = [&](const char* screen) {
    frames(2);
    const auto targets = eng::EventSystem::of(*engine).touchTargets();
    EXPECT_FALSE(targets.empty()) << screen;
    for (const auto& t : targets) {
      const eng::Vec2 size = t.hi - t.lo;
      seen.insert(t.button->object().name);
      // The shorter side decides: a button of 130 x 200 pixels fails although it is long enough
      // one way.
      EXPECT_GE(std::min(size.x, size.y), kThumb)
          << screen << ": \"" << t.button->object().name << "\" is " << size.x / kPixelsPerCss
          << " x " << size.y / kPixelsPerCss << " CSS pixels";
    }
  };
  check("the level");
  hud().OpenSettingPanel();
  check("the settings");
  hud().mSettingPanel->CloseSettingPanel();
  hud().mShopButton->click();
  frames(30);
  check("the shop");
  crumble::SkinManager::mInstance->mShopPanel->BackToGame();
  ASSERT_TRUE(untilReady());
  dragAndRelease(towerFront());
  frames(2);
  knockEverythingOff();
  crumble::SettlePanel* result = hud().mSettlePanel.get();
  // The no-thanks comes later than the panel, and measuring sooner would leave it out.
  for (int i = 0; i < 60 * 20 && !result->mNoThanks->activeInHierarchy(); ++i) frames(1);
  ASSERT_TRUE(result->mNoThanks->activeInHierarchy());
  check("the result panel");
  // Opened directly, so the check does not depend on when the game would ask for a rating.
  hud().mRateGamePanel->object().setActive(true);
  check("the rate prompt");
  hud().mRateGamePanel->OnClickBack();
  frames(90);
  hud().mWatchGetSkinPanel->ShowUp(false);
  for (int i = 0; i < 60 * 5 && !hud().mWatchGetSkinPanel->mNoThanks->object().activeInHierarchy();
       ++i)
    frames(1);
  check("the new-cannon offer");
  hud().mWatchGetSkinPanel->NoThanks();
  frames(90);
  // The testers' panel is measured only where the HUD carries its component, so its absence is no
  // failure.
  if (auto* tools = hud().object().getComponent<crumble::TestManager>()) {
    tools->OpenTestPanel();
    check("the testers' panel");
  }
  for (const char* name : {"Close", "NoThanks", "Back", "LookAd"})
    EXPECT_TRUE(seen.count(name)) << "no \"" << name << "\" was looked at";
}
