/*
 * Watches the running game from two frame hooks and writes down a line whenever what it sees
 * breaks a rule of play. An early hook records whether a new press lies over the UI; a later one
 * compares the game's state with what was kept from the look before, then stores the new state.
 * The looks share that memory, so their order matters: the finish is judged before the launches,
 * and the launches before the stock, which overwrites the shot counts they compare with. Broken
 * rules pile up, with the latest events before them, until the caller takes them.
 */
#include "game/tools/game_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/engine.h"
#include "engine/scene/object.h"
#include "engine/ui/event_system.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/boot/setting_panel.h"
#include "game/level/cube_triggers.h"
#include "game/level/game_controller.h"
#include "game/level/tower_setting.h"
#include "game/rewards/rate_game_panel.h"
#include "game/rewards/settle_panel.h"
#include "game/save/data_manager.h"
#include "game/services/ad_manager.h"
#include "game/shooting/player_controller.h"
#include "game/skins/shop_panel.h"
#include "game/skins/skin_manager.h"
#include "game/skins/watch_get_skin_panel.h"

namespace crumble {

namespace {

// A level's set-up has settled this long after its tower's release (s).
constexpr double kSettledAfter = 4.0;
// A block with nothing under it and nothing beside it this long is hanging (s).
constexpr double kHangSeconds = 1.0;
// Game time between two looks for hanging blocks. A block's time in the air is counted from the
// first look that finds it unheld, so it grows in steps of about this size.
constexpr double kHangLookEvery = 0.25;

// Null counts as not shown, so callers can pass an optional object straight in. An object that is
// itself active under an inactive parent is not shown either.
bool shown(const eng::Object* o) {
  return o && o->activeInHierarchy();
}

// A missing manager or key gives a text that equals no number, so a comparison with an expected
// count fails and is reported instead of crashing.
std::string accountValue(const std::string& key) {
  const DataManager* data = DataManager::mInstance;
  const DataManager::DataItem* item = data ? data->getDataItemDeep(key) : nullptr;
  return item ? item->mValue : "(missing)";
}

// The title the result panel must show, with the bands tested from the top: 16 shots or more, 11
// to 15, 6 to 10, and below 6. So 10 shots give "GREAT WORK!" and 11 give "NICE PLAY!".
const char* titleFor(int shots) {
  return shots >= 16   ? "COMPLETED!"
         : shots >= 11 ? "NICE PLAY!"
         : shots >= 6  ? "GREAT WORK!"
                       : "AMAZING!";
}

// Two decimals for the messages. The buffer is bounded, so an extremely large coordinate is cut
// short instead of overrunning it.
std::string at(const eng::Vec3& p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
  return buf;
}

}  // namespace

// Reads a reward card's label: "+12" gives 12, while "12", "+" and "+1a" give 0. Zero thus also
// stands for a label that cannot be read, which then fails against a reward that isn't zero.
int CardAmount(const std::string& text) {
  if (text.size() < 2 || text[0] != '+') return 0;
  int n = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    // The size test comes before the multiplication: n is at most 100000 here, so the next value
    // is at most 1000009 and cannot overflow an int.
    if (text[i] < '0' || text[i] > '9' || n > 100000) return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// Both hooks capture this object's address, so it must stay where it is while they are installed,
// and the engine must outlive it for the destructor to remove them.
GameRules::GameRules(eng::Engine& engine) : engine_(engine) {
  // Presses are judged as the game sees them, before the frame's updates
  // (a tween later in the frame may put a button under the finger).
  pressHookId_ = engine_.addHook(eng::FramePhase::EarlyUpdate, [this] {
    const auto& events = eng::EventSystem::of(engine_);
    // The answers are kept by finger until watchGestures reads them in the later hook of the same
    // frame and then empties the map.
    for (const eng::Touch& t : engine_.input().touches())
      if (t.phase == eng::TouchPhase::Began)
        pressOverUi_[t.fingerId] = events.isPointerOverGameObject(t.fingerId);
  });
  hookId_ = engine_.addHook(eng::FramePhase::Render, [this] { observe(); });
}

GameRules::~GameRules() {
  engine_.removeHook(pressHookId_);
  engine_.removeHook(hookId_);
}

// Hands over the collected reports and leaves the list empty, so a report is returned once. The
// running total in brokenCount_ is not reset.
std::vector<std::string> GameRules::takeBroken() {
  std::vector<std::string> out;
  out.swap(broken_);
  return out;
}

// Builds the report from the present frame, level and story. The story is copied into the text but
// not cleared, so two rules broken close together both carry the events that led up to them.
void GameRules::broke(const std::string& what) {
  ++brokenCount_;
  std::string line = "frame " + std::to_string(frame_) + where() + ": " + what;
  if (!story_.empty()) {
    line += "\n  before it:";
    for (const std::string& s : story_) line += "\n    " + s;
  }
  broken_.push_back(line);
}

// Keeps the last twelve events; a thirteenth pushes out the oldest. Call it before broke when the
// event should appear in that report.
void GameRules::note(const std::string& what) {
  constexpr size_t kStory = 12;
  story_.push_back("frame " + std::to_string(frame_) + ": " + what);
  if (story_.size() > kStory) story_.erase(story_.begin());
}

// Gives for example ", level 7 (row 6)". A part whose manager does not exist is left out, so a
// report can be written while the game is only partly up.
std::string GameRules::where() const {
  const MainUI* ui = MainUI::mInstance;
  const BattleController* battle = BattleController::mInstance;
  std::string w;
  if (ui) w += ", level " + std::to_string(ui->mLevelIndex);
  if (battle) w += " (row " + std::to_string(battle->mLevelId) + ")";
  return w;
}

// Names what is in the way, joined by commas, such as "the settings, an ad". Callers also use the
// empty string as the test that nothing is, so a new flag that should forbid a shot must be added
// here. The aimable flag is left out because it is no obstacle.
std::string GameRules::Screen::what() const {
  std::string w;
  auto add = [&](bool on, const char* name) {
    if (on) w += std::string(w.empty() ? "" : ", ") + name;
  };
  add(settings, "the settings");
  add(result, "the result panel");
  add(offer, "the new-skin offer");
  add(shop, "the shop");
  add(rate, "the rate prompt");
  add(ad, "an ad");
  add(finished, "the won level's result flow");
  return w;
}

// Takes a copy of the flags, which a release keeps so that it can be judged a frame later.
// Whatever does not exist yet leaves its flag at the default.
GameRules::Screen GameRules::lookAtScreen() const {
  Screen s;
  const MainUI* ui = MainUI::mInstance;
  if (ui) {
    s.settings = ui->mSettingPanel && shown(&ui->mSettingPanel->object());
    s.result = ui->mSettlePanel && shown(&ui->mSettlePanel->object());
    s.offer = ui->mWatchGetSkinPanel && shown(&ui->mWatchGetSkinPanel->object());
    s.rate = ui->mRateGamePanel && shown(&ui->mRateGamePanel->object());
  }
  if (const SkinManager* skins = SkinManager::mInstance.get())
    s.shop = shown(skins->mSkinRoot.get());
  // An ad is recognised by the game clock standing almost still, so anything else that drops the
  // time scale below 0.01 is treated as an ad too.
  s.ad = engine_.time().timeScale < 0.01;
  if (const BattleController* battle = BattleController::mInstance)
    s.finished = battle->IsFinished();
  const PlayerController* player = PlayerController::mInstance;
  const eng::Camera* cam = player ? player->mCamera.get() : nullptr;
  // The level on screen and nothing pausing the cannon (its tower may still be rising).
  s.aimable = player && !player->mIsPause && cam && cam->isActiveAndEnabled();
  return s;
}

// Acts on the two edges of a try, its start and its end, and does nothing in between. It runs
// before the other looks so that the stock they compare with already belongs to the right player.
void GameRules::watchTrial() {
  const bool trial = BattleController::sTrial.has_value();
  if (trial == inTrial_) return;
  inTrial_ = trial;
  const DataManager* data = DataManager::mInstance;
  const DataManager::DataItem* account = data ? data->getDataItemDeep("Account") : nullptr;
  // The whole account is kept as text, so a change to any entry that the text contains shows up
  // when the try ends.
  const std::string now = account ? DataManager::ToJson(*account) : "";
  if (trial) {
    note("a try of a workshop tower");
    trialAccount_ = now;
    // The try spends from a stock of its own, from what the player holds.
    stockBeforeTrial_ = {constant_, ray_};
    knownBeforeTrial_ = stockKnown_;
    // With the stock unknown, the next watchStock takes the try's stock as its new baseline and
    // does not report the jump from the campaign's numbers.
    stockKnown_ = false;
  } else {
    note("back from the try");
    if (now != trialAccount_) broke("the try of a workshop tower changed the account");
    if (data && data->Sandboxed()) broke("the try is over but saves still do nothing");
    // The campaign's stock is the one held before the try; the try's player,
    // there for a frame more, is not looked at.
    std::tie(constant_, ray_) = stockBeforeTrial_;
    // The comparison goes on from the campaign's old values: if 3 bursts were held before the try,
    // the first look after it must find 3 again, or the difference is reported.
    stockKnown_ = knownBeforeTrial_;
    constantShots_ = rayShots_ = 0;
    trialPlayer_ = eng::Ref<PlayerController>(PlayerController::mInstance.get());
  }
}

// The frame number is set first because notes and reports print it, and the try is watched even
// when the managers checked below are absent. Past that check, the looks may use the player,
// battle and main UI without testing them again.
void GameRules::observe() {
  frame_ = engine_.time().frameCount;
  watchTrial();
  PlayerController* player = PlayerController::mInstance;
  if (!player || !BattleController::mInstance || !MainUI::mInstance) return;
  const Screen screen = lookAtScreen();
  if (!started_) {
    // The first look: what the game holds now is where the rules start from.
    started_ = true;
    // Without this baseline, starting to watch in the middle of a level with 4 shots fired would
    // be reported as 4 launches in one frame.
    shots_ = player->mNormalShot + player->mConstantShot + player->mRayShot;
    balls_ = player->mBullets.size();
    levelIndex_ = MainUI::mInstance->mLevelIndex;
    levelId_ = BattleController::mInstance->mLevelId;
  }
  // Notes the edges only, so a panel that stays open for many frames takes one place in the short
  // story.
  auto change = [&](bool was, bool is, const char* name) {
    if (was != is) note(std::string(name) + (is ? " up" : " down"));
  };
  change(lastScreen_.settings, screen.settings, "the settings");
  change(lastScreen_.result, screen.result, "the result panel");
  change(lastScreen_.offer, screen.offer, "the new-skin offer");
  change(lastScreen_.shop, screen.shop, "the shop");
  change(lastScreen_.rate, screen.rate, "the rate prompt");
  change(lastScreen_.ad, screen.ad, "an ad");
  change(lastScreen_.finished, screen.finished, "the won level's flow");
  lastScreen_ = screen;
  // watchFinish sets this and watchLaunches reads it, to tell a ray counted by the win from one
  // fired by a finger.
  bool finishedNow = false;
  watchGestures(screen);
  watchFinish(finishedNow);
  watchLaunches(screen, finishedNow);
  watchResultPanel();
  watchStock();
  watchSkins();
  watchLevelStart(screen);
  watchHanging();
  // Stored after all the looks, so that during the next frame it still tells whether a ray was
  // held in this one, even if the win has let go of it by then.
  rayHeld_ = player->mClickRayUntilFinish;
}

// ---------------------------------------------------------------- gestures and shots

void GameRules::watchGestures(const Screen& screen) {
  // Follows the fingers from press to lift and collects what decides whether a lift may fire:
  // where the gesture began, whether a preview was drawn, and whether another finger joined. The
  // finished gestures go to releases_, which watchLaunches reads in the following frame.
  const eng::Input& input = engine_.input();
  const PlayerController* player = PlayerController::mInstance;
  const eng::TrajectoryLine* line = player->mPointWriter.get();
  // A running count of preview drawings. A gesture remembers the count at its start, so a
  // different number later means that the preview was drawn since.
  const int draws = line ? line->drawCount() : 0;
  const bool lineShown = line && line->hasLine();
  const int touches = input.touchCount();
  const auto& events = eng::EventSystem::of(engine_);
  for (const eng::Touch& t : input.touches()) {
    auto it = gestures_.find(t.fingerId);
    // A finger with no known gesture is treated as newly begun even without a Began phase, for
    // instance when it was already down at the first look.
    if (t.phase == eng::TouchPhase::Began || it == gestures_.end()) {
      Gesture g;
      g.finger = t.fingerId;
      g.began = frame_;
      g.drawsAtStart = draws;
      // The first reason that fits is kept. For the UI test, the answer recorded at the press is
      // preferred; asking the event system now is the fallback when no press was recorded.
      if (touches != 1)
        g.notOnScene = "it began beside another finger";
      else if (!screen.aimable)
        g.notOnScene = "it began while the level was not in play" +
                       (screen.what().empty() ? std::string() : " (" + screen.what() + " up)");
      else if (const auto over = pressOverUi_.find(t.fingerId);
               over != pressOverUi_.end() ? over->second
                                          : events.isPointerOverGameObject(t.fingerId))
        g.notOnScene = "it began over a button or a panel";
      g.onScene = g.notOnScene.empty();
      it = gestures_.insert_or_assign(t.fingerId, g).first;
    }
    Gesture& g = it->second;
    // Stays set for the rest of the gesture, so lifting the second finger again does not make it a
    // clean aim.
    if (touches != 1) g.otherFinger = true;
    if (t.phase == eng::TouchPhase::Moved && touches == 1 && draws != g.drawsAtStart)
      g.aimed = true;
    if (t.phase == eng::TouchPhase::Ended || t.phase == eng::TouchPhase::Canceled) {
      // The list holds the lifts of a single frame: several fingers lifted together are gathered,
      // and the first lift of a later frame drops the old ones. It is not emptied otherwise, so
      // readers must check the frame.
      if (releases_.empty() || releases_.back().frame != frame_) releases_.clear();
      releases_.push_back({frame_, g, screen, t.phase == eng::TouchPhase::Canceled});
      if (touches != 1) releases_.back().gesture.otherFinger = true;
    }
    // Skipped in the frame of the lift, so the gesture keeps what was true while the finger was
    // last down. Updating it there would record the state after the lift.
    if (t.phase != eng::TouchPhase::Ended) g.lineShown = lineShown;
    if (t.phase == eng::TouchPhase::Ended || t.phase == eng::TouchPhase::Canceled)
      gestures_.erase(t.fingerId);
  }
  pressOverUi_.clear();
  // Fingers the input no longer has.
  for (auto it = gestures_.begin(); it != gestures_.end();) {
    const bool down = std::any_of(input.touches().begin(), input.touches().end(),
                                  [&](const eng::Touch& t) { return t.fingerId == it->first; });
    // Erasing returns the following element, which keeps the loop valid while entries are removed.
    it = down ? std::next(it) : gestures_.erase(it);
  }
}

// Gives the first reason why this lift cannot have fired the shot, or an empty text when it can.
// Rays skip the three tests about how the touch ended, but like the other shots they need a
// gesture that began on the scene, drew a preview and met no open panel, both at the lift and in
// the launch frame.
std::string GameRules::WhyNoShot(const Release& r, const Screen& now, bool ray) {
  const Gesture& g = r.gesture;
  if (!g.onScene)
    return "its gesture (finger " + std::to_string(g.finger) + ", from frame " +
           std::to_string(g.began) + ") was no aim: " + g.notOnScene;
  if (!g.aimed) return "no preview was drawn during its gesture";
  if (!ray) {
    if (r.cancelled) return "its touch was taken back by the system";
    if (g.otherFinger) return "another finger was down during its gesture";
    if (!g.lineShown) return "the preview was gone when the finger lifted";
  }
  if (!r.screen.what().empty())
    return r.screen.what() + " was up when the finger lifted (its gesture began at frame " +
           std::to_string(g.began) + ")";
  if (!now.what().empty()) return now.what() + " was up when it left";
  return {};
}

// Compares the sum of the three shot counters with the last look, and asks of a new shot that a
// finger lifted in the frame before could have fired it. It needs constantShots_ and rayShots_ as
// they were a frame ago, so it must run before watchStock.
void GameRules::watchLaunches(const Screen& screen, bool finishedNow) {
  const PlayerController* player = PlayerController::mInstance;
  const int shots = player->mNormalShot + player->mConstantShot + player->mRayShot;
  const size_t balls = player->mBullets.size();
  if (shots < shots_) {
    // The next level starts its count from nothing.
    if (shots != 0)
      broke("the shot count fell from " + std::to_string(shots_) + " to " + std::to_string(shots));
    launches_ = 0;
  } else if (shots > shots_) {
    // The full increase goes into launches_, which the result panel is later checked against; the
    // correction below affects only the search for a release. If the count goes from 4 to 5 at a
    // win with a ray held, launches_ grows by 1 but n becomes 0 and no finger is asked for.
    int n = shots - shots_;
    launches_ += n;
    note("shot " + std::to_string(launches_) + " of the level");
    // A ray held when the level is won counts as fired, by no release.
    if (finishedNow && rayHeld_) --n;
    if (n > 1) broke(std::to_string(n) + " shots were launched in one frame");
    if (n >= 1) {
      // A ray is spent by the end of a drag that pushed, however it ended;
      // a ball or a burst only by the finger lifting.
      const bool ray = player->mRayShot > rayShots_;
      // Of the gestures that ended in the frame before, one must be a shot.
      std::string why = releases_.empty() || releases_.back().frame != frame_ - 1
                            ? "no finger lifted in the frame before"
                            : std::string();
      // One fitting release is enough to explain the shot. If none fits, the reason reported is
      // that of the last one examined.
      if (why.empty())
        for (const Release& r : releases_) {
          why = WhyNoShot(r, screen, ray);
          if (why.empty()) break;
        }
      const char* kind = ray                                      ? "a ray"
                         : player->mConstantShot > constantShots_ ? "a burst"
                                                                  : "a ball";
      if (!why.empty()) broke(std::string(kind) + " was launched, but " + why);
    }
  }
  // Balls and bursts must lengthen the player's list of bullets; a ray is counted without one, so
  // a frame in which the ray count changed is exempt.
  if (shots > shots_ && balls <= balls_ && player->mRayShot == rayShots_)
    broke("a ball or burst was counted, but no ball was fired");
  shots_ = shots;
  balls_ = balls;
}

// ---------------------------------------------------------------- the finish and the result

void GameRules::watchFinish(bool& finishedNow) {
  const MainUI* ui = MainUI::mInstance;
  const BattleController* battle = BattleController::mInstance;
  const int index = ui->mLevelIndex;
  // In the campaign a win is recognised by the shown level number changing. The remembered number
  // and row are updated at the end, so the checks here still see both sides of the step.
  if (index != levelIndex_) {
    finishedNow = true;
    ++finishes_;
    note("level " + std::to_string(levelIndex_) + " won");
    if (index != levelIndex_ + 1)
      broke("the level number went from " + std::to_string(levelIndex_) + " to " +
            std::to_string(index) + " at one finish");
    if (awaitingNext_) broke("the level finished again before the next level began");
    awaitingNext_ = true;
    // The row after the last one wraps to 0. With mLevelCount at 50, row 49 leads to 50, and row
    // 50 leads to 0 because 51 is past the count.
    const int expected = levelId_ + 1 > battle->mLevelCount ? 0 : levelId_ + 1;
    if (battle->mLevelId != expected)
      broke("the finish of row " + std::to_string(levelId_) + " moved on to row " +
            std::to_string(battle->mLevelId) + ", not " + std::to_string(expected));
    // With a start row set, the account is not expected to follow the level being played, so these
    // two comparisons are left out.
    if (!BattleController::sStartLevelId) {
      if (accountValue("Account.LevelIndex") != std::to_string(index))
        broke("after the finish the account's level number is " +
              accountValue("Account.LevelIndex") + ", not " + std::to_string(index));
      if (accountValue("Account.Level") != std::to_string(battle->mLevelId))
        broke("after the finish the account's row is " + accountValue("Account.Level") + ", not " +
              std::to_string(battle->mLevelId));
    }
    // The stars the count earns are in the account at once.
    const PlayerController* player = PlayerController::mInstance;
    const int shots = player->mNormalShot + player->mConstantShot + player->mRayShot;
    const SettlePanel* panel = ui->mSettlePanel.get();
    if (panel) {
      // The panel's count serves as the total before this win: if it holds 40 and the shots earn 2
      // stars, the account must already say 42.
      const int want = panel->mStarCount + BattleController::StarsForShots(shots);
      if (accountValue("Account.Stars") != std::to_string(want))
        broke("after a finish in " + std::to_string(shots) + " shots the account holds " +
              accountValue("Account.Stars") + " stars, not " + std::to_string(want));
    }
  }
  // A try's win is a finish too (a ray held then counts as fired), though
  // no level number moves.
  if (battle->IsTrial() && battle->IsFinished() && !trialWon_) {
    // A latch: the try stays finished for many frames, but its win must be passed on to
    // watchLaunches once. It opens again when the battle is no longer finished.
    trialWon_ = true;
    finishedNow = true;
    note("the try won");
  }
  if (!battle->IsFinished()) trialWon_ = false;
  // The frame of the win itself is excluded, because the battle may not be marked finished yet
  // when the level number moves.
  if (!battle->IsFinished() && !finishedNow) awaitingNext_ = false;
  // A won level's judge stays stopped until the next level starts.
  if (battle->IsFinished() && !battle->mIsPause && !judgeRunReported_) {
    // Remembers the report until the battle leaves its finished state, otherwise the same fault
    // would be written in each frame that it lasts.
    judgeRunReported_ = true;
    broke("the judge runs again before the next level began (a tower set up behind the result)");
  }
  if (!battle->IsFinished()) judgeRunReported_ = false;
  levelIndex_ = index;
  levelId_ = battle->mLevelId;
}

// Checks the panel in two steps. The shot total is compared in the first frame the panel is seen;
// the title waits for a later frame in which isLaunch is false.
void GameRules::watchResultPanel() {
  const SettlePanel* panel = MainUI::mInstance->mSettlePanel.get();
  const bool shownNow = panel && shown(&panel->object());
  if (shownNow && !resultShown_) {
    if (panel->mAllShots != launches_)
      broke("the result panel counts " + std::to_string(panel->mAllShots) + " shots, but " +
            std::to_string(launches_) + " were launched");
    verdictDue_ = true;
  } else if (shownNow && verdictDue_ && !panel->isLaunch) {
    verdictDue_ = false;
    // A missing text object is read as an empty title, which matches none of the expected ones and
    // is therefore reported.
    const std::string title = panel->mTittleText ? panel->mTittleText->text : "";
    if (title != titleFor(panel->mAllShots))
      broke("the result panel says \"" + title + "\" for " + std::to_string(panel->mAllShots) +
            " shots, not \"" + titleFor(panel->mAllShots) + "\"");
  }
  resultShown_ = shownNow;
}

// ---------------------------------------------------------------- the stock

void GameRules::watchStock() {
  // Explains each change of the held bursts and rays since the last look: a fall needs a matching
  // shot, a rise needs a chest card that has just gone up. It also moves the shot counters
  // forward, which is why it follows watchLaunches.
  const PlayerController* player = PlayerController::mInstance;
  if (trialPlayer_) {
    // While the try's player is still the current one, nothing is compared or stored, so the
    // restored campaign stock stays untouched for the player that follows.
    if (player == trialPlayer_.get()) return;
    trialPlayer_ = nullptr;
  }
  const SettlePanel* panel = MainUI::mInstance->mSettlePanel.get();
  const int c = player->mCurrentConstant, r = player->mCurrentRay;
  // A card counts from when it is put up, shown or not (a card put up behind
  // a closed panel is a grant nobody sees).
  const bool one = panel && panel->mOneCard && panel->mOneCard->activeSelf();
  const bool two = panel && panel->mTwoCard && panel->mTwoCard->activeSelf();
  if (c < 0 || r < 0)
    broke("the stock is negative: " + std::to_string(c) + " bursts, " + std::to_string(r) +
          " rays");
  if (stockKnown_) {
    const int dc = c - constant_, dr = r - ray_;
    const int burstShots = player->mConstantShot - constantShots_;
    const int rayShots = player->mRayShot - rayShots_;
    // A card counts in the frame it turns active. One that simply stays up does not excuse a later
    // rise of the stock.
    const bool cardNow = (one && !oneCard_) || (two && !twoCard_);
    const bool gold = panel && panel->IsUpgrade();
    auto text = [](const eng::Ref<eng::Text>& t) { return t ? t->text : std::string(); };
    // The one fall allowed is by 1 in the same frame as exactly one burst; a fall of 2 is reported
    // even if two bursts were fired. Rays follow the same rule below.
    if (dc < 0 && !(dc == -1 && burstShots == 1))
      broke("the bursts fell by " + std::to_string(-dc) + " with " + std::to_string(burstShots) +
            " bursts fired");
    if (dr < 0 && !(dr == -1 && rayShots == 1))
      broke("the rays fell by " + std::to_string(-dr) + " with " + std::to_string(rayShots) +
            " rays fired");
    if ((dc > 0 || dr > 0) && !cardNow)
      broke("the stock grew by " + std::to_string(dc) + " bursts and " + std::to_string(dr) +
            " rays with no chest card shown");
    if (cardNow) note("a chest card");
    if (cardNow && panel && !shown(&panel->object()))
      broke("a chest card was given while the result panel was closed");
    if (cardNow && panel) {
      // The reward depends on what was held before the chest, so it is worked out from the
      // remembered stock and not from c, which already includes the grant.
      const int wantBursts = SettlePanel::ConstantReward(constant_, gold);
      const int wantRays = two ? (gold ? 2 : 1) : 0;
      const int cardBursts =
          CardAmount(two ? text(panel->mTwoCardConstantText) : text(panel->mGetConstantText));
      // Fewer than 2 rays held before the chest must give two cards, otherwise one. Holding 1 ray,
      // a gold chest must therefore add 2 rays and say "+2"; holding 2, it must add none.
      if (two != (ray_ < 2))
        broke(std::string("a player holding ") + std::to_string(ray_) + " rays got the " +
              (two ? "two-card" : "one-card") + " reward");
      if (dc != wantBursts || cardBursts != wantBursts)
        broke("a " + std::string(gold ? "gold" : "plain") + " chest for a player holding " +
              std::to_string(constant_) + " bursts gave " + std::to_string(dc) +
              " (its card says " + std::to_string(cardBursts) + "), not " +
              std::to_string(wantBursts));
      if (dr != wantRays || (two && CardAmount(text(panel->mTwoCardRayText)) != wantRays))
        broke("a chest gave " + std::to_string(dr) + " rays, not " + std::to_string(wantRays));
    }
  }
  stockKnown_ = true;
  constant_ = c;
  ray_ = r;
  constantShots_ = player->mConstantShot;
  rayShots_ = player->mRayShot;
  oneCard_ = one;
  twoCard_ = two;
}

// ---------------------------------------------------------------- skins

void GameRules::watchSkins() {
  // Watches for skins that turn unlocked and checks the player's level and, except for skin 1,
  // that a rewarded video for that very skin closed in the same frame.
  const SkinManager* skins = SkinManager::mInstance.get();
  const AdManager* ads = AdManager::mInstance;
  const MainUI* ui = MainUI::mInstance;
  const int shownCount = ads ? ads->RewardedShown() : 0;
  const int closedCount = ads ? ads->RewardedClosed() : 0;
  // Which skin this video is for, when it is for one: what the player saw
  // selected (or on offer) when the tap that started it came, the frame before.
  if (shownCount > videosShown_) skinOnOffer_ = skinShown_;
  skinShown_ = -1;
  if (skins && shown(skins->mSkinRoot.get()))
    skinShown_ = skins->mCurrentTabelIndex;
  else if (skins && ui->mWatchGetSkinPanel && shown(&ui->mWatchGetSkinPanel->object()))
    skinShown_ = skins->mUnlockedIndex;
  const bool closedNow = closedCount > videosClosed_;
  if (shownCount > videosShown_)
    note("a rewarded video starts" +
         (skinOnOffer_ >= 0 ? " for skin " + std::to_string(skinOnOffer_) : std::string()));
  if (closedNow) note("a rewarded video closes");
  videosShown_ = shownCount;
  videosClosed_ = closedCount;
  if (!skins) return;
  // Taken as a copy, because without a shop panel the list comes from a temporary default one that
  // is gone after this statement.
  const auto levels = skins->mShopPanel ? skins->mShopPanel->mUnlockNeedLevelTextArray
                                        : ShopPanel{}.mUnlockNeedLevelTextArray;
  const size_t n = skins->mSkinTabel.size();
  std::vector<bool> now(n, false);
  for (size_t k = 0; k < n; ++k) now[k] = skins->mSkinTabel[k] && skins->mSkinTabel[k]->mIsUnlocked;
  // The first look, or a table that changed size, has nothing comparable to set against, so it
  // only stores the present state. Skin 0 is left out of the check.
  if (unlocked_.size() == n) {
    for (size_t k = 1; k < n; ++k) {
      if (!now[k] || unlocked_[k]) continue;
      const std::string skin = "skin " + std::to_string(k);
      const int level = ui->mLevelIndex;
      // Skin 1 needs no video, only a level number of 5 or more, so the tests below are skipped
      // for it.
      if (k == 1) {
        if (level <= 4)
          broke(skin + " was given at level " + std::to_string(level) + ", before level 5");
        continue;
      }
      // A skin beyond the end of the level list has no level to wait for, but it still needs its
      // video.
      const int need = k < levels.size() ? levels[k] : 0;
      if (level < need)
        broke(skin + " was unlocked at level " + std::to_string(level) + ", before its level " +
              std::to_string(need));
      if (!closedNow)
        broke(skin + " was unlocked with no video closed");
      else if (skinOnOffer_ != static_cast<int>(k))
        broke(skin + " was unlocked, but the video was watched for skin " +
              std::to_string(skinOnOffer_));
    }
  }
  unlocked_ = now;
}

// ---------------------------------------------------------------- a level's start

void GameRules::watchLevelStart(const Screen& screen) {
  // Checks a new tower once, before play can disturb it: no block may already count as fallen, and
  // if nothing was shot during the settling time, no block may still be awake. It also sets
  // tower_, which watchHanging uses.
  const GameController* game = GameController::mInstance;
  const eng::Ref<TowerSetting> current = game ? game->mCurrentTower : eng::Ref<TowerSetting>();
  const TowerSetting* tower = current.get();
  const PlayerController* player = PlayerController::mInstance;
  const double now = engine_.time().time;
  // All memory about blocks belongs to one tower. The maps are keyed by object address, so they
  // must be emptied before another tower's blocks are looked at.
  if (tower != tower_.get()) {
    if (tower) note("a tower is placed");
    tower_ = current;
    towerTried_ = BattleController::sTrial.has_value();
    towerReady_ = false;
    unsupportedSince_.clear();
    hangReported_.clear();
    everHeld_.clear();
  }
  if (!tower) return;
  // Ready means that the player may shoot, the bodies exist and no won level is still being shown.
  // The settling time and the launches at this tower are counted from here.
  if (!towerReady_ && player->mCanShoot && !tower->mCubesRigidbody.empty() && !screen.finished) {
    towerReady_ = true;
    readyAt_ = now;
    launchesAtReady_ = launches_;
    startCounted_ = false;
  }
  // A workshop tower is the player's own: how it stands, the workshop shows.
  if (!towerReady_ || startCounted_ || towerTried_) return;
  // The shop hides the level, and a tower shown again wakes: it settles anew.
  if (screen.shop) readyAt_ = now;
  // Looked at once: at the first shot at this tower (a ray's first push
  // counts: it moves the tower during the drag), or once it has settled.
  const bool shot = launches_ > launchesAtReady_ || player->mClickRayUntilFinish;
  const bool settled = now - readyAt_ >= kSettledAfter;
  if (!shot && !settled) return;
  // Set before the checks, so the tower is judged a single time whatever they find.
  startCounted_ = true;
  // What the judge would count before any shot: nothing.
  int fallen = 0;
  std::string first;
  for (size_t i = 0; i < tower->mCubesTransform.size() && i < tower->mInitPos.size(); ++i) {
    // A block placed below the destroy height cannot fall past it. With the height at 1.0, a block
    // placed at 3.0 and now at 0.4 counts as fallen, while one placed at 0.8 does not; a block
    // that no longer exists counts too.
    if (tower->mInitPos[i].y < tower->mDestroyHeight) continue;
    const eng::Transform* t = tower->mCubesTransform[i].get();
    if (t && t->position().y >= tower->mDestroyHeight) continue;
    if (fallen++ == 0)
      first = t ? t->object().name + " at " + at(t->position()) : "a block that is gone";
  }
  if (fallen > 0)
    broke("the level starts with " + std::to_string(fallen) + " blocks counted as fallen (" +
          first + ", destroy height " + std::to_string(tower->mDestroyHeight) + ")");
  // A shot sets blocks moving by itself, so wakefulness says something about the set-up only when
  // none was fired.
  if (!shot) {
    int awake = 0;
    std::string name;
    for (const auto& ref : tower->mCubesRigidbody) {
      const eng::Rigidbody* rb = ref.get();
      if (!rb || rb->isKinematic() || rb->isSleeping() || !rb->object().activeInHierarchy())
        continue;
      if (awake++ == 0) name = rb->object().name + " at " + at(rb->transform().position());
    }
    if (awake > 0)
      broke(std::to_string(awake) + " blocks are still awake " + std::to_string(kSettledAfter) +
            " s after the set-up (" + name + ")");
  }
}

// ---------------------------------------------------------------- hanging blocks

void GameRules::watchHanging() {
  // Looks for blocks that stay still with nothing holding them. A block must be found unheld at
  // successive looks for kHangSeconds; being held or moving in between starts its time afresh.
  const double now = engine_.time().time;
  const TowerSetting* tower = tower_.get();
  if (now < nextHangLook_ || !tower) return;
  nextHangLook_ = now + kHangLookEvery;
  auto& physics = eng::PhysicsWorld::of(engine_);
  for (const auto& ref : tower->mCubesTransform) {
    const eng::Transform* t = ref.get();
    if (!t || t == &tower->transform() || !t->object().activeInHierarchy()) continue;
    const eng::Object& o = t->object();
    const auto* box = o.getComponent<eng::BoxCollider>();
    if (!box || !box->enabled() || box->isTrigger) continue;
    // The pieces of an unbroken pane are the pane's: the pane is looked at.
    if (const eng::Object* parent = o.parent())
      if (const auto* pane = parent->getComponent<CubeTrigger>(); pane && !pane->IsBroken())
        continue;
    const auto* rb = o.getComponent<eng::Rigidbody>();
    // Speeds up to 0.05 do not count as moving, so a body that merely trembles in place is still
    // tested for support.
    if (rb && !rb->isKinematic() && !rb->isSleeping() && glm::length(rb->velocity()) > 0.05f) {
      unsupportedSince_.erase(&o);  // moving: falling, sliding or rolling
      continue;
    }
    const auto [lo, hi] = box->bounds();
    const eng::Vec3 mid = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    // Something else means a solid collider that is neither the block nor one of its descendants,
    // nor sits directly on its parent. Without this the block's own parts would count as its
    // support.
    auto isOther = [&](const eng::Collider* c) {
      if (!c || c->isTrigger) return false;
      for (const eng::Object* a = &c->object(); a; a = a->parent())
        if (a == &o) return false;
      return o.parent() == nullptr || &c->object() != o.parent();
    };
    bool held = false;
    // Nine short rays, from the middle and from 80 percent of the way to the sides, find support
    // under an edge as well. They start 0.03 above the underside and run 0.13 down: with the
    // underside at 2.00 they go from 2.03 to 1.90, so a gap of up to 0.10 still counts as held.
    for (const float fx : {0.0f, -0.8f, 0.8f})
      for (const float fz : {0.0f, -0.8f, 0.8f}) {
        if (held) break;
        const eng::Vec3 from(mid.x + fx * half.x, lo.y + 0.03f, mid.z + fz * half.z);
        for (const eng::RaycastHit& hit : physics.raycastAll(from, {0, -1, 0}, 0.13f))
          if (isOther(hit.collider)) held = true;
      }
    if (!held)
      for (const eng::Collider* c : physics.overlapSphere(mid, glm::length(half) + 0.03f))
        if (isOther(c)) {
          held = true;
          break;
        }
    if (held) {
      unsupportedSince_.erase(&o);
      everHeld_.insert(&o);
      continue;
    }
    // A frozen block placed floating floats by design; one that lost what
    // held it must not.
    if (rb && rb->isKinematic() && !everHeld_.count(&o)) continue;
    // try_emplace leaves an existing entry alone, so this returns the time of the first unheld
    // look and not the present one.
    const auto since = unsupportedSince_.try_emplace(&o, now).first->second;
    // Reported once for a block; the mark lasts until the tower changes, even if the block is held
    // again later.
    if (now - since >= kHangSeconds && !hangReported_[&o]) {
      hangReported_[&o] = true;
      const std::string state = !rb                 ? "no body of its own"
                                : rb->isKinematic() ? "frozen"
                                : rb->isSleeping()  ? "asleep"
                                                    : "awake and still";
      // Four characters of the number are enough for the message: 1.250000 is printed as 1.25.
      broke(o.name + " at " + at(t->position()) + " hangs in the air (" + state +
            "): nothing under it or beside it for " + std::to_string(now - since).substr(0, 4) +
            " s");
    }
  }
}

}  // namespace crumble
