#include "game/tools/autoplay.h"

#include <algorithm>
#include <cmath>

#include "engine/render/screen_capture.h"
#include "engine/scene/engine.h"
#include "engine/scene/object.h"
#include "engine/scene/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/boot/setting_panel.h"
#include "game/level/game_controller.h"
#include "game/level/tower_setting.h"
#include "game/rewards/rate_game_panel.h"
#include "game/rewards/settle_panel.h"
#include "game/shooting/player_controller.h"
#include "game/shooting/projectiles.h"
#include "game/skins/shop_panel.h"
#include "game/skins/skin_manager.h"
#include "game/skins/watch_get_skin_panel.h"
#include "game/tools/workshop.h"

namespace crumble {

namespace {

// Between shots: at least the first, then until the tower is still, at most the second.
constexpr double kSettleSeconds = 1.2;
constexpr double kLongestWait = 4.0;
// The platform reaches this far from the tower's spot (m).
constexpr float kPlatformHalf = 6.0f;
// After a ball's first touch, before the tower counts as still.
constexpr double kSettleAfterTouch = 0.6;

bool shown(const eng::Object* o) {
  return o && o->activeInHierarchy();
}

int starsOfTitle(const std::string& title) {
  if (title == "AMAZING!") return 3;
  if (title == "GREAT WORK!") return 2;
  if (title == "NICE PLAY!") return 1;
  return 0;
}

}  // namespace

AutoPlayer::AutoPlayer(eng::Engine& engine, AutoPlayOptions options)
    : engine_(engine), options_(options), random_(options.seed) {}

void AutoPlayer::picture(const std::string& name) {
  if (options_.pictures.empty() || std::count(taken_.begin(), taken_.end(), name)) return;
  taken_.push_back(name);
  eng::ScreenCapture::of(engine_).captureScreenshot(options_.pictures + "/" + name + ".png");
}

bool AutoPlayer::clickObject(const eng::Object* target) {
  const auto* rect = target ? target->getComponent<eng::RectTransform>() : nullptr;
  if (!rect || !shown(target)) return false;
  const auto c = rect->worldCorners();
  from_ = to_ = (c[0] + c[2]) * 0.5f;
  gesture_ = Gesture::Click;
  step_ = 0;
  lastClickAt_ = engine_.time().unscaledTime;  // a player's pace: real time, even under an ad
  return true;
}

void AutoPlayer::startDrag(eng::Vec2 from, eng::Vec2 to, int frames) {
  from_ = from;
  to_ = to;
  steps_ = std::max(1, frames);
  step_ = 0;
  gesture_ = Gesture::Drag;
}

bool AutoPlayer::stepGesture() {
  eng::Input& input = engine_.input();
  if (gesture_ == Gesture::Click) {
    if (step_++ == 0) {
      input.pressFinger(0, from_);
    } else {
      input.releaseFinger(0, from_);
      gesture_ = Gesture::None;
    }
    return true;
  }
  if (gesture_ == Gesture::Drag) {
    if (step_ == 0) {
      input.pressFinger(0, from_);
    } else if (step_ <= steps_) {
      const float t = static_cast<float>(step_) / static_cast<float>(steps_);
      input.moveFinger(0, from_ + (to_ - from_) * t);
      if (step_ == steps_ && current_.shots == 1) picture("aim");
    } else {
      input.releaseFinger(0, to_);
      gesture_ = Gesture::None;
      checkShot_ = true;  // counted when the game takes it, in the next look
      lastShotAt_ = engine_.time().time;
      if (current_.shots == 2 && fallingAt_ < 0) fallingAt_ = lastShotAt_ + 0.9;
    }
    ++step_;
    return true;
  }
  return false;
}

void AutoPlayer::noteLevelState() {
  MainUI* hud = MainUI::mInstance;
  BattleController* battle = BattleController::mInstance;
  PlayerController* player = PlayerController::mInstance;
  GameController* game = GameController::mInstance;
  if (!hud || !battle || !player || !game) return;
  const double now = engine_.time().time;
  if (seenIndex_ < 0) seenIndex_ = hud->mLevelIndex;
  if (playing_ && hud->mLevelIndex != seenIndex_) {
    // The HUD moved on: the level was won.
    playing_ = false;
    current_.seconds = now - readyAt_;
    current_.stars = -1;  // read from the result panel when it shows
    noteLanding(current_);
    current_.bursts = player->mCurrentConstant;
    current_.rays = player->mCurrentRay;
    levels_.push_back(current_);
    panelSeenAt_ = -1;
    if (options_.endAtWin && static_cast<int>(levels_.size()) >= options_.levels) {
      Level& l = levels_.back();
      l.stars = BattleController::StarsForShots(player->mNormalShot + player->mConstantShot +
                                                player->mRayShot);
      printLevel(l);
    }
  }
  seenIndex_ = hud->mLevelIndex;
  const TowerSetting* tower = game->mCurrentTower.get();
  const bool ready = player->mCanShoot && !player->mIsPause && !battle->mIsPause && tower &&
                     !tower->mCubesRigidbody.empty();
  if (ready && !playing_) {
    playing_ = true;
    readyAt_ = now;
    lastShotAt_ = now - kSettleSeconds + 0.3;  // a short look before the first shot
    current_ = Level{};
    current_.number = hud->mLevelIndex;
    current_.startBursts = player->mCurrentConstant;
    current_.startRays = player->mCurrentRay;
    current_.row = battle->mLevelId;
    flights_.clear();
    leftView_.assign(tower->mCubesTransform.size(), false);
    ballsSeen_ = player->mBullets.size();
    flying_.clear();
  }
}

void AutoPlayer::watchFeel() {
  PlayerController* player = PlayerController::mInstance;
  const GameController* game = GameController::mInstance;
  const TowerSetting* tower = game ? game->mCurrentTower.get() : nullptr;
  if (!playing_ || !player || !tower) return;
  const double now = engine_.time().time;
  // A normal ball's flight: from the frame it appears to its first touch.
  if (player->mBullets.size() < ballsSeen_) ballsSeen_ = 0;  // the balls were cleared
  for (; ballsSeen_ < player->mBullets.size(); ++ballsSeen_)
    if (player->mFireType == FireType::Normal) flying_.push_back({ballsSeen_, now});
  for (auto it = flying_.begin(); it != flying_.end();) {
    const BulletBall* ball =
        it->first < player->mBullets.size() ? player->mBullets[it->first].get() : nullptr;
    if (ball && ball->mLaunch) {
      flights_.push_back(now - it->second);
      lastTouchAt_ = now;
    }
    if (!ball || ball->mLaunch)
      it = flying_.erase(it);
    else
      ++it;
  }
  // Blocks thrown up into the HUD's top bar or out over the top of the view.
  const eng::Camera* camera = player->mCamera.get();
  if (!camera) return;
  const eng::Vec2 screen = engine_.input().screenSize();
  for (size_t i = 0; i < tower->mCubesTransform.size() && i < leftView_.size(); ++i) {
    const eng::Transform* block = tower->mCubesTransform[i].get();
    if (!block || leftView_[i]) continue;
    const eng::Vec3 s = camera->worldToScreenPoint(block->position());
    leftView_[i] = s.z > 0.0f && s.y > 0.85f * screen.y;  // the HUD's top bar and above
  }
}

void AutoPlayer::noteLanding(Level& level) {
  double sum = 0;
  for (double f : flights_) sum += f;
  level.flight = flights_.empty() ? -1.0 : sum / static_cast<double>(flights_.size());
  level.leftView = static_cast<int>(std::count(leftView_.begin(), leftView_.end(), true));
  const GameController* game = GameController::mInstance;
  const TowerSetting* tower = game ? game->mCurrentTower.get() : nullptr;
  if (!tower) return;
  // The tower's spot: the middle of where its blocks started.
  eng::Vec3 spot(0.0f);
  int blocks = 0;
  for (size_t i = 0; i < tower->mInitPos.size() && i < tower->mCubesTransform.size(); ++i)
    if (tower->mCubesTransform[i].get() != &tower->transform()) {
      spot += tower->mInitPos[i];
      ++blocks;
    }
  if (blocks > 0) spot /= static_cast<float>(blocks);
  for (const auto& t : tower->mCubesTransform) {
    const eng::Transform* block = t.get();
    if (!block || block == &tower->transform()) continue;
    const eng::Vec3 p = block->position();
    // Off the platform: over its edge, or flying beyond it.
    if (p.y < -0.5f || std::fabs(p.x - spot.x) > kPlatformHalf ||
        std::fabs(p.z - spot.z) > kPlatformHalf) {
      ++level.offPlatform;
      continue;
    }
    level.spread = std::max(level.spread, glm::length(eng::Vec2(p.x - spot.x, p.z - spot.z)));
  }
}

bool AutoPlayer::handleScreens() {
  const double now = engine_.time().time;
  const double real = engine_.time().unscaledTime;
  // A full-screen ad: its close button, once it shows.
  for (eng::Object* root : engine_.scenes().persistentScene().rootObjects()) {
    if (root->name != "SimulatedAd" || !root->activeInHierarchy()) continue;
    if (eng::Transform* close = root->transform().find("Card/Close"))
      if (shown(&close->object()) && real - lastClickAt_ > 0.3) clickObject(&close->object());
    return true;
  }
  // The workshop (left open by a player before us) and a tower tried from
  // it are not the campaign: back to the game by their Back buttons.
  if (Workshop* shop = Workshop::mInstance.get()) {
    // The list of the player's towers lies over the buttons: closed first.
    const bool listed = shop->mListRoot && shown(shop->mListRoot.get());
    if (real - lastClickAt_ > 0.8)
      for (eng::Object* root : shop->object().scene()->rootObjects())
        if (root->name == (listed ? "MyTowers" : "WorkshopUI"))
          if (eng::Transform* b = root->transform().find(listed ? "Close" : "Back"))
            clickObject(&b->object());
    return true;
  }
  MainUI* hud = MainUI::mInstance;
  if (!hud) return true;  // still booting
  if (BattleController::sTrial) {
    if (eng::Transform* back = hud->transform().find("TrialBack");
        back && real - lastClickAt_ > 0.8)
      clickObject(&back->object());
    return true;
  }
  if (RateGamePanel* rate = hud->mRateGamePanel.get(); rate && shown(&rate->object())) {
    if (real - lastClickAt_ > 1.5)
      if (eng::Transform* back = rate->transform().find("Card/Back")) clickObject(&back->object());
    return true;
  }
  if (handleSkinScreens(real)) return true;
  SettlePanel* panel = hud->mSettlePanel.get();
  if (!panel || !shown(&panel->object())) {
    offerTaken_ = false;
    // Settings left open (by a player before us), with nothing above them: closed.
    if (SettingPanel* settings = hud->mSettingPanel.get(); settings && shown(&settings->object())) {
      if (real - lastClickAt_ > 0.8)
        if (eng::Transform* close = settings->transform().find("Card/Close"))
          clickObject(&close->object());
      return true;
    }
    return false;
  }
  if (panelSeenAt_ < 0) panelSeenAt_ = now;
  if (now - panelSeenAt_ > 4.2) picture("result");
  // The verdict is written in the panel's first frame: read it after that.
  if (!levels_.empty() && levels_.back().stars < 0 && now - panelSeenAt_ > 0.05 &&
      panel->mTittleText) {
    Level& l = levels_.back();
    l.stars = starsOfTitle(panel->mTittleText->text);
    printLevel(l);
  }
  if (options_.takeOffers && !offerTaken_ && shown(panel->mLookAd.get())) {
    offerTaken_ = clickObject(panel->mLookAd.get());
    return true;
  }
  // Declined, or the video did not come: no thanks, when it shows.
  if (shown(panel->mNoThanks.get()) && (!options_.takeOffers || real - lastClickAt_ > 3.0))
    clickObject(panel->mNoThanks.get());
  return true;
}

void AutoPlayer::printLevel(const Level& l) const {
  std::fprintf(options_.out,
               "level %4d  row %2d  shots %2d  stars %d  %6.1f s  flight %.2f s  off %d  "
               "unseen %d  spread %.1f m  bursts %d  rays %d  held at the start %d %d\n",
               l.number, l.row, l.shots, l.stars, l.seconds, l.flight, l.offPlatform, l.leftView,
               l.spread, l.bursts, l.rays, l.startBursts, l.startRays);
  std::fflush(options_.out);
}

bool AutoPlayer::handleSkinScreens(double real) {
  MainUI* hud = MainUI::mInstance;
  const bool calm = real - lastClickAt_ > 0.8;  // a player looks before tapping
  // The new-skin offer: take it (free, or for a video when one is ready), else decline.
  if (WatchGetSkinPanel* offer = hud->mWatchGetSkinPanel.get(); offer && shown(&offer->object())) {
    if (real - lastClickAt_ > 0.6) picture("offer");
    if (!calm) return true;
    if (shown(offer->mNoPlayButton.get())) {
      clickObject(offer->mNoPlayButton.get());
    } else if (options_.takeOffers && !skinOfferTried_ && shown(offer->mPlayButton.get()) &&
               !shown(offer->mIconAd.get())) {
      skinOfferTried_ = clickObject(offer->mPlayButton.get());
    } else if (eng::Button* no = offer->mNoThanks.get(); no && shown(&no->object())) {
      clickObject(&no->object());
    }
    return true;
  }
  skinOfferTried_ = false;
  // The shop: put the new skin on (after a video when it needs one), then back.
  SkinManager* skins = SkinManager::mInstance.get();
  ShopPanel* shop = skins ? skins->mShopPanel.get() : nullptr;
  if (skins && shop && shown(skins->mSkinRoot.get())) {
    if (real - lastClickAt_ > 0.6) picture("shop");
    if (!calm) return true;
    if (shown(shop->mHaveImage.get()))
      clickObject(shop->mHaveImage.get());
    else if (options_.takeOffers && !shopAdTried_ && shown(shop->mLookAdImage.get()))
      shopAdTried_ = clickObject(shop->mLookAdImage.get());
    else if (eng::Transform* back = shop->transform().find("Back"))
      clickObject(&back->object());
    return true;
  }
  shopAdTried_ = false;
  // A new skin marked on the shop button, at the start of a level: go and
  // look (and once, at level 3, just to browse).
  PlayerController* player = PlayerController::mInstance;
  const bool browse = !shopVisited_ && current_.number == 3;
  if (playing_ && current_.shots == 0 && calm && player && player->mCanShoot &&
      (shown(hud->mShopTipMark.get()) || browse) && hud->mShopButton &&
      shown(&hud->mShopButton->object())) {
    shopVisited_ = true;
    return clickObject(&hud->mShopButton->object());
  }
  return false;
}

bool AutoPlayer::pickTarget(eng::Vec3& target) {
  const GameController* game = GameController::mInstance;
  const TowerSetting* tower = game ? game->mCurrentTower.get() : nullptr;
  if (!tower) return false;
  // What stands: blocks the judge still counts as standing (above the
  // destroy height, having started above it), on the platform. Those near
  // the tower's spot first; blocks knocked across the platform that still
  // stand count too, or a level whose rubble stands upright is never won.
  std::vector<eng::Vec3> near, far;
  for (size_t i = 0; i < tower->mCubesTransform.size() && i < tower->mInitPos.size(); ++i) {
    const eng::Transform* block = tower->mCubesTransform[i].get();
    if (!block || block == &tower->transform()) continue;
    const eng::Vec3 p = block->position();
    if (tower->mInitPos[i].y < tower->mDestroyHeight || p.y < tower->mDestroyHeight) continue;
    if (std::fabs(p.x) > kPlatformHalf || std::fabs(p.z - 14.0f) > kPlatformHalf) continue;
    (std::fabs(p.x) <= 3.5f && std::fabs(p.z - 14.0f) <= 3.5f ? near : far).push_back(p);
  }
  std::vector<eng::Vec3>& standing = near.empty() ? far : near;
  if (standing.empty()) return false;
  float top = 0.0f;
  for (const eng::Vec3& p : standing) top = std::max(top, p.y);
  // A block near the front at about three fifths of the standing height:
  // hit there, a stack tips over backwards; a pane (which only a direct hit
  // breaks) is one of the nearest standing ones. A little chance spreads the
  // shots over the tower.
  float front = 1e9f;
  for (const eng::Vec3& p : standing) front = std::min(front, p.z);
  std::uniform_real_distribution<float> chance(0.0f, 1.0f);
  // A low tower is hit at its top course (the one that can fall).
  const float aimHeight = top < 1.2f ? top : 0.6f * top;
  float best = -1e9f;
  for (const eng::Vec3& p : standing) {
    const float score = -std::fabs(p.y - aimHeight) / std::max(top, 0.5f) - 0.6f * (p.z - front) +
                        0.5f * chance(random_);
    if (score > best) {
      best = score;
      target = p;
    }
  }
  target.z = front - 0.2f;
  return true;
}

bool AutoPlayer::towerMoving() {
  // How far the blocks went since the last look (a still tower barely moves).
  const GameController* game = GameController::mInstance;
  const TowerSetting* tower = game ? game->mCurrentTower.get() : nullptr;
  std::vector<eng::Vec3> now;
  if (tower)
    for (const auto& t : tower->mCubesTransform) now.push_back(t ? t->position() : eng::Vec3(0.0f));
  float most = 0.0f;
  if (now.size() == lastPoses_.size())
    for (size_t k = 0; k < now.size(); ++k)
      most = std::max(most, glm::length(now[k] - lastPoses_[k]));
  else
    most = 1.0f;
  lastPoses_ = std::move(now);
  const double t = engine_.time().time, dt = t - lastLookAt_;
  lastLookAt_ = t;
  return dt <= 0.0 || most / dt > 0.25;  // metres a second: settled blocks barely creep
}

void AutoPlayer::playLevel() {
  PlayerController* player = PlayerController::mInstance;
  MainUI* hud = MainUI::mInstance;
  if (!playing_ || !player || !hud || !player->mCanShoot || player->mIsPause) return;
  // Out of shots: the last one is given its time, then the level is given up.
  if (options_.giveUpAfter > 0 && current_.shots >= options_.giveUpAfter) return;
  const double now = engine_.time().time;
  if (now - lastShotAt_ < kSettleSeconds) return;
  // A ball still on its way (it lands within its flight time): wait for it,
  // then give what it hit time to fall before judging whether all is still.
  if (now - lastShotAt_ < kLongestWait &&
      (!flying_.empty() || now - lastTouchAt_ < kSettleAfterTouch || towerMoving()))
    return;
  eng::Camera* camera = player->mCamera.get();
  eng::Vec3 target;
  if (!camera || !pickTarget(target)) return;
  // A level that drags on gets the special shots the player holds, as a
  // player who keeps them for a tower that stood its first balls spends them.
  const bool rayMode = player->mFireType == FireType::Ray;
  if (!rayMode && player->mFireType == FireType::Normal) {
    if (current_.shots >= kRayFromShot && player->mCurrentRay > 0 && hud->mCurrentRayImage) {
      clickObject(&hud->mCurrentRayImage->object());
      return;
    }
    if (current_.shots >= kBurstFromShot && player->mCurrentConstant > 0 &&
        hud->mCurrentConstantImage) {
      clickObject(&hud->mCurrentConstantImage->object());
      return;
    }
  }
  // The aim is taken a fifth of the screen to the left of the finger.
  const eng::Vec3 s = camera->worldToScreenPoint(target);
  const eng::Vec2 at(FingerScreenX(s.x, engine_.input().screenSize().x), s.y);
  const auto& events = eng::EventSystem::of(engine_);
  if (rayMode) {
    // The ray pushes while the finger moves: sweep across the tower's front,
    // from the side that is clear of the HUD (an aim begins on the scene).
    const float w = engine_.input().screenSize().x * 0.12f;
    const eng::Vec2 left = at - eng::Vec2(w, 0), right = at + eng::Vec2(w, 0);
    if (events.raycastAll(left).empty())
      startDrag(left, right, 40);
    else
      startDrag(right, left, 40);
  } else {
    // An aim begins on the scene, not on a button: the first start point
    // that is clear of the HUD (below the target, else above, else beside).
    eng::Vec2 from = at - eng::Vec2(0, 180);
    for (const eng::Vec2 offset : {eng::Vec2(0, -180), eng::Vec2(0, 180), eng::Vec2(-180, 0),
                                   eng::Vec2(180, 0), eng::Vec2(0, -60)})
      if (events.raycastAll(at + offset).empty()) {
        from = at + offset;
        break;
      }
    startDrag(from, at, 6);
  }
}

void AutoPlayer::beforeFrame() {
  if (fallingAt_ >= 0 && engine_.time().time >= fallingAt_) {
    picture("falling");
    fallingAt_ = 1e18;
  }
  if (checkShot_) {
    // The release armed a shot (a release over a button, or after the win, does not).
    const PlayerController* player = PlayerController::mInstance;
    const bool shot = playing_ && player && player->mLaunch;
    if (shot) ++current_.shots;
    missedAims_ = shot || !playing_ ? 0 : missedAims_ + 1;
    checkShot_ = false;
  }
  noteLevelState();
  watchFeel();
  // A level where no aim fires (nothing to aim at, or every aim lands on
  // the HUD) is given up with a line that says so, not played for ever.
  const double idle = engine_.time().time - std::max(lastShotAt_, readyAt_);
  if (playing_ && (missedAims_ >= 5 || (current_.shots == 0 && idle > 60.0) || idle > 120.0)) {
    std::fprintf(options_.out, "level %4d  row %2d  no shot can be aimed at its tower (%s)\n",
                 current_.number, current_.row,
                 missedAims_ >= 5 ? "five aims in a row fired nothing"
                                  : "no standing block to aim at for a minute");
    std::fflush(options_.out);
    gaveUp_ = true;
    return;
  }
  if (options_.giveUpAfter > 0 && playing_ && current_.shots >= options_.giveUpAfter &&
      engine_.time().time - lastShotAt_ > kLongestWait + 2.0) {
    std::fprintf(options_.out, "level %4d  row %2d  not won in %d shots\n", current_.number,
                 current_.row, current_.shots);
    std::fflush(options_.out);
    gaveUp_ = true;
    return;
  }
  if (stepGesture()) return;
  if (handleScreens()) return;
  playLevel();
}

void AutoPlayer::printSummary(double wallSeconds) const {
  int shots = 0, inFive = 0, three = 0;
  for (const Level& l : levels_) {
    shots += l.shots;
    inFive += l.shots <= 5;
    three += l.stars == 3;
  }
  const double game = engine_.time().time;
  const int n = static_cast<int>(levels_.size());
  std::fprintf(options_.out,
               "autoplay: %d levels won, %d shots (%.2f a level), %d won in 5 shots or fewer "
               "(%.0f %%), %d with three stars; %.1f s of game time in %.2f s (%.1f times real "
               "time)\n",
               n, shots, n ? static_cast<double>(shots) / n : 0.0, inFive,
               n ? 100.0 * inFive / n : 0.0, three, game, wallSeconds,
               wallSeconds > 0 ? game / wallSeconds : 0.0);
  std::fflush(options_.out);
}

}  // namespace crumble
