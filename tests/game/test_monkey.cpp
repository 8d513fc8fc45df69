// A restless player over the whole game: taps on whatever button shows (and
// taps that slip a few pixels, as a thumb does), taps anywhere, drags across
// the screen (many of them fire), aimed shots at the tower, drags that end on
// a button or off the screen's edge, a second finger during a drag, touches
// the system takes back, the back key or a browser's back gesture (most of
// all while a panel or the win is up), turns of the phone, typing into any
// open field, long waits, runs of quick taps on the hidden tools' places,
// and now and then a quit and a fresh start. Seeds start from a new account
// or from one further on (the skin levels, a full chest). The game runs
// with the stand-in ad network the app uses. After every action the game's
// rules must hold (GameRules: what may fire, what a level counts, what a
// grant adds, what a skin costs, how a level starts, that nothing hangs);
// nothing may log an error; a fresh start comes back with the account the
// game held when it quit (only the launch count grows); and afterwards the
// built-in player must still be able to win a level from wherever the game
// was left.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/boot/back_gesture.h"
#include "game/boot/setting_panel.h"
#include "game/rewards/settle_panel.h"
#include "game/save/data_manager.h"
#include "game/services/simulated_ads.h"
#include "game/tools/autoplay.h"
#include "game/tools/game_rules.h"
#include "game/tools/tap_area.h"
#include "tests/support/game_fixture.h"

namespace {

using eng::Vec2;

class MonkeyTest : public testing_support::GameTest {
 protected:
  // The app's own ad network: ads load, fail now and then, count down and
  // wait for their close button.
  void installAds() override {
    ads = nullptr;
    crumble::PlatformServices::get().ads = std::make_unique<crumble::SimulatedAdNetwork>(*engine);
  }
  /// Frames of a phone's uneven pace: mostly 1/60 s, some 1/30 and 1/120, now and then a hitch.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      const int r = between(0, 99);
      const double dt = r < 70   ? 1.0 / 60.0
                        : r < 85 ? 1.0 / 30.0
                        : r < 95 ? 1.0 / 120.0
                        : r < 99 ? 0.25
                                 : 2.0;
      engine->run(1, dt);
    }
  }

  template <typename T>
  std::vector<T*> shownComponents() const {
    std::vector<T*> out;
    auto visit = [&](eng::Scene& s) {
      for (int i = 0; i < s.rootCount(); ++i)
        for (T* c : s.root(i)->getComponentsInChildren<T>())
          if (c->object().activeInHierarchy()) out.push_back(c);
    };
    eng::SceneManager& sm = engine->scenes();
    for (int i = 0; i < sm.sceneCount(); ++i) visit(*sm.sceneAt(i));
    visit(sm.persistentScene());
    return out;
  }
  static Vec2 centreOf(const eng::Component& c) { return centreOf(c.object()); }
  static Vec2 centreOf(const eng::Object& o) {
    const auto* rect = o.getComponent<eng::RectTransform>();
    if (!rect) return {540, 960};
    const auto corners = rect->worldCorners();
    return (corners[0] + corners[2]) * 0.5f;
  }
  Vec2 anywhere() {
    const Vec2 size = engine->input().screenSize();
    return {uniform(0.0f, size.x), uniform(0.0f, size.y)};
  }
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
  int between(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }

  /// The back key as a phone sends it, or (half the time) the back gesture
  /// as the browser page answers it: the topmost panel closed.
  void back() {
    if (between(0, 1))
      engine->input().pressKey(eng::key::Escape);
    else
      crumble::AnswerBackGesture(*engine);
    frames(1);
  }
  void tap(Vec2 at) {
    engine->input().pressFinger(0, at);
    frames(between(0, 1) ? 1 : between(2, 20));
    if (between(0, 2) == 0) {
      // A thumb's tap slips a few pixels before it lifts.
      const Vec2 slip(uniform(-8.0f, 8.0f), uniform(-8.0f, 8.0f));
      engine->input().moveFinger(0, at + slip * 0.5f);
      frames(1);
      engine->input().moveFinger(0, at + slip);
      frames(1);
      at += slip;
    }
    engine->input().releaseFinger(0, at);
    frames(1);
  }
  /// A shot aimed at a standing block of the tower, as a player means one.
  bool aimedShot() {
    auto* game = crumble::GameController::mInstance.get();
    auto* player = crumble::PlayerController::mInstance.get();
    const auto* tower = game ? game->mCurrentTower.get() : nullptr;
    if (!tower || !player || !player->mCamera || tower->mCubesTransform.size() < 2) return false;
    const auto& blocks = tower->mCubesTransform;
    const eng::Transform* block =
        blocks[static_cast<size_t>(between(1, int(blocks.size()) - 1))].get();
    if (!block) return false;
    const Vec2 end = fingerFor(block->position());
    drag(end + Vec2(uniform(-60, 60), -uniform(80, 300)), end, false);
    return true;
  }
  /// The centre of a shown, working button, or the screen's middle.
  Vec2 someButton() {
    auto buttons = shownComponents<eng::Button>();
    std::erase_if(buttons, [](eng::Button* b) { return !b->interactable; });
    if (buttons.empty()) return {540, 960};
    return centreOf(*buttons[between(0, int(buttons.size()) - 1)]);
  }
  /// Off the screen, past one of its edges.
  Vec2 offTheEdge() {
    const Vec2 size = engine->input().screenSize();
    switch (between(0, 3)) {
      case 0:
        return {-uniform(1, 80), uniform(0, size.y)};
      case 1:
        return {size.x + uniform(1, 80), uniform(0, size.y)};
      case 2:
        return {uniform(0, size.x), -uniform(1, 80)};
      default:
        return {uniform(0, size.x), size.y + uniform(1, 80)};
    }
  }
  /// A panel, an ad or the won level's wait is up: the back key is likelier then.
  bool somethingUp() const {
    auto* battle = crumble::BattleController::mInstance.get();
    auto* player = crumble::PlayerController::mInstance.get();
    return (battle && battle->IsFinished()) || (player && player->mIsPause) ||
           engine->time().timeScale < 0.5;
  }
  void drag(Vec2 from, Vec2 to, bool secondFinger) {
    const int steps = between(1, 40);
    engine->input().pressFinger(0, from);
    frames(1);
    for (int i = 1; i <= steps; ++i) {
      engine->input().moveFinger(0, from + (to - from) * (static_cast<float>(i) / steps));
      if (secondFinger && i == steps / 2) engine->input().pressFinger(1, anywhere());
      frames(1);
    }
    if (between(0, 9) == 0)
      engine->input().cancelFinger(0);  // the system took the touch (a call, a notification)
    else
      engine->input().releaseFinger(0, to);
    if (secondFinger) engine->input().releaseFinger(1, anywhere());
    frames(1);
  }
  /// The account's values as the game holds them (key to value).
  static std::map<std::string, std::string> account() {
    std::map<std::string, std::string> values;
    if (!crumble::DataManager::mInstance) return values;
    // During a try, what a quit leaves is the account from before it.
    for (const auto& group : crumble::DataManager::mInstance->Kept())
      if (group->mKey == "Account")
        for (const auto& item : group->mItemList) values[item->mKey] = item->mValue;
    return values;
  }
  int levelShown() const {
    return crumble::MainUI::mInstance ? crumble::MainUI::mInstance->mLevelIndex : 0;
  }
  /// Runs frames until the HUD shows a level number (the first scenes load in steps).
  int levelAfterStart() {
    for (int i = 0; i < 600 && !crumble::MainUI::mInstance; ++i) frames(1);
    return levelShown();
  }

  /// What the game shows and whether it takes shots, for a failure's message.
  std::string describe() {
    std::string d;
    auto* p = crumble::PlayerController::mInstance.get();
    auto* b = crumble::BattleController::mInstance.get();
    if (p)
      d += " canShoot " + std::to_string(p->mCanShoot) + " playerPause " +
           std::to_string(p->mIsPause);
    if (b) d += " battlePause " + std::to_string(b->mIsPause);
    d += " timeScale " + std::to_string(engine->time().timeScale);
    for (eng::Button* bt : shownComponents<eng::Button>())
      d += "\n  button " + bt->object().name + (bt->interactable ? "" : " (off)");
    for (eng::Canvas* c : shownComponents<eng::Canvas>()) d += "\n  canvas " + c->object().name;
    return d;
  }
  /// The gear's centre while it shows (the won level's wait is when a
  /// restless player taps it most), else nothing.
  std::optional<Vec2> settingsButton() {
    for (eng::Button* b : shownComponents<eng::Button>())
      if (b->object().name == "Settings" && b->interactable) return centreOf(*b);
    return std::nullopt;
  }
  /// One thing a restless player does.
  void act() {
    const int roll = between(0, 999);
    auto* battle = crumble::BattleController::mInstance.get();
    const bool winWait = battle && battle->IsFinished() && crumble::MainUI::mInstance &&
                         !crumble::MainUI::mInstance->mSettlePanel->object().activeSelf();
    if (winWait && roll < 500) {
      // Between the win and the result panel: the settings (closed again or
      // the level restarted, then a quick shot), or the back key.
      auto* settings = crumble::MainUI::mInstance->mSettingPanel.get();
      if (settings && settings->object().activeInHierarchy()) {
        if (eng::Transform* b =
                settings->transform().find(roll % 2 ? "Card/Close" : "Card/Restart"))
          tap(centreOf(b->object()));
        if (roll % 3) aimedShot();
      } else if (const auto gear = settingsButton(); gear && roll < 400) {
        tap(*gear);
      } else {
        back();
      }
      return;
    }
    if (roll < 380) {
      // Mostly what lies in front (the top-most canvas with a button), now and then any.
      auto buttons = shownComponents<eng::Button>();
      std::erase_if(buttons, [](eng::Button* b) { return !b->interactable; });
      auto order = [](eng::Button* b) {
        const auto* canvas = b->object().getComponentInParent<eng::Canvas>();
        return canvas ? canvas->sortingOrder : 0;
      };
      int front = std::numeric_limits<int>::min();
      for (eng::Button* b : buttons) front = std::max(front, order(b));
      if (between(0, 9) < 7)
        std::erase_if(buttons, [&](eng::Button* b) { return order(b) < front; });
      // The settings now and then, not at every other tap (the panel pauses play).
      if (between(0, 9) < 8)
        std::erase_if(buttons, [](eng::Button* b) { return b->object().name == "Settings"; });
      if (!buttons.empty()) tap(centreOf(*buttons[between(0, int(buttons.size()) - 1)]));
    } else if (roll < 480) {
      tap(anywhere());
    } else if (roll < 640) {
      drag(anywhere(), anywhere(), between(0, 9) == 0);
    } else if (roll < 700) {
      if (!aimedShot()) frames(1);
    } else if (roll < 730) {
      drag(anywhere(), someButton(), false);  // the finger lifts over a button or the banner
    } else if (roll < 760) {
      drag(anywhere(), offTheEdge(), false);
    } else if (roll < 800 || (somethingUp() && roll < 830)) {
      back();
    } else if (roll < 815) {
      const Vec2 sizes[] = {{1080, 1920}, {1920, 1080}, {720, 1280}, {1170, 2532}, {640, 1136}};
      engine->input().setScreenSize(sizes[between(0, 4)]);
      frames(1);
    } else if (roll < 830) {
      // A run of quick taps on one of the hidden tools' places.
      auto areas = shownComponents<crumble::TapArea>();
      if (!areas.empty()) {
        const Vec2 at = centreOf(*areas[between(0, int(areas.size()) - 1)]);
        for (int i = between(5, 14); i > 0; --i) tap(at);
      }
    } else if (roll < 860) {
      if (eng::EventSystem::of(*engine).focusedField()) {
        const char* junk[] = {"12", "-3", "0.5", "abc", "99999999999", "", "\xC3\xA9", "1e9"};
        for (int i = between(0, 5); i > 0; --i) engine->input().pressKey(eng::key::Backspace);
        engine->input().typeText(junk[between(0, 7)]);
        frames(1);
        engine->input().pressKey(eng::key::Return);
        frames(1);
      } else {
        frames(1);
      }
    } else if (roll < 990) {
      frames(between(1, 30));
    } else {
      frames(between(60, 400));  // a player who looks away
    }
  }

  /// Where a seed starts: a new account, or one further on (a skin level
  /// ahead, special shots held, a chest about to open).
  void startAccount(unsigned seed) {
    rules.reset();
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder / "Save", ec);
    restartGame();
    engine->input().setScreenSize({1080, 1920});
    levelAfterStart();
    auto* data = crumble::DataManager::mInstance.get();
    if (!data) return;
    struct Start {
      const char* index;
      const char* row;
      const char* bursts;
      const char* rays;
      const char* stars;
      const char* chest;
    };
    const Start starts[] = {{"1", "0", "0", "2", "0", "0"},
                            {"9", "8", "1", "0", "4", "0"},
                            {"14", "13", "12", "1", "7", "1"},
                            {"24", "23", "25", "3", "14", "4"}};
    const Start& s = starts[seed % 4];
    data->AddData("Account.LevelIndex", s.index, "");
    data->AddData("Account.Level", s.row, "");
    data->AddData("Account.Constant", s.bursts, "");
    data->AddData("Account.Ray", s.rays, "");
    data->AddData("Account.Stars", s.stars, "");
    data->AddData("Account.OpenBoxNeedStars", s.chest, "");
    ASSERT_EQ(data->SaveDataItemNow("Account", "Account.dat"), "");
    restartGame();
  }
  /// The rules broken since the last look: each a failure naming the seed and the action.
  bool rulesHold(unsigned seed, unsigned action) {
    bool held = true;
    for (const std::string& line : rules->takeBroken()) {
      ADD_FAILURE() << "seed " << seed << ", action " << action << ": " << line;
      held = false;
    }
    return held;
  }
  void watchRules() { rules = std::make_unique<crumble::GameRules>(*engine); }

  /// One restless player: `actions` random actions from the start `seed`
  /// picks, the rules looked at after each, then the built-in player wins a
  /// level from wherever it was left.
  void play(unsigned seed, unsigned actions) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    rng.seed(seed);
    startAccount(seed);
    eng::LogCapture log;
    watchRules();
    int best = levelAfterStart();
    bool held = true;
    for (unsigned action = 0; action < actions && held; ++action) {
      act();
      held = rulesHold(seed, action);
      best = std::max(best, levelShown());
      if (between(0, 299) == 0) {
        // Quit and start again: every level reached is still reached, and the whole account kept.
        frames(30);  // a won level is saved within the frame; the writer gets a moment
        const int before = std::max(best, levelShown());
        auto held = account();
        rules.reset();
        restartGame();
        engine->input().setScreenSize({1080, 1920});
        watchRules();
        const int after = levelAfterStart();
        EXPECT_GE(after, before) << "a fresh start went back from level " << before;
        best = after;
        // What the game held when it quit is what it comes back with; only the launches grow.
        auto back = account();
        held.erase("LaunchCount");
        back.erase("LaunchCount");
        EXPECT_EQ(back, held) << "the account changed across a quit and a fresh start";
      }
    }
    for (const eng::LogLine& line : log.lines())
      EXPECT_NE(line.level, eng::LogLevel::Error) << line.text;

    // Wherever the game was left, the built-in player can win a level from there.
    engine->input().setScreenSize({1080, 1920});
    for (int finger : {0, 1}) engine->input().releaseFinger(finger, {0, 0});
    frames(2);
    // The hidden tools' panels are not the built-in player's business: closed first.
    for (eng::Button* b : shownComponents<eng::Button>())
      if (b->object().name == "CLOSE") tap(centreOf(*b));
    std::FILE* quiet = std::tmpfile();
    crumble::AutoPlayOptions options;
    options.levels = 1;
    options.out = quiet ? quiet : stderr;
    crumble::AutoPlayer player(*engine, options);
    for (int frame = 0; frame < 60 * 240 && !player.finished(); ++frame) {
      player.beforeFrame();
      frames(1);
    }
    if (quiet) std::fclose(quiet);
    rulesHold(seed, actions);
    EXPECT_TRUE(player.finished()) << "the built-in player won no level in 4 minutes after seed "
                                   << seed << " (level " << levelShown() << ")" << describe();
    rules.reset();
  }

  std::mt19937 rng;
  std::unique_ptr<crumble::GameRules> rules;
};

TEST_F(MonkeyTest, ARestlessPlayerMeetsNoErrorLosesNothingAndCanStillWin) {
  // Seeds and lengths: enough to pass through the levels, the panels, the
  // shop, the ads and the tools several times each.
  // CRUMBLE_MONKEY="first count actions" runs a longer hunt.
  unsigned first = 1, count = 8, actions = 2000;
  if (const char* env = std::getenv("CRUMBLE_MONKEY"))
    std::sscanf(env, "%u %u %u", &first, &count, &actions);
  for (unsigned seed = first; seed < first + count; ++seed) play(seed, actions);
}

// Seeds a long hunt once found breaking a rule, each played past the action
// where it broke.
TEST_F(MonkeyTest, TheSeedsThatOnceBrokeARuleHoldNow) {
  // 50645: level 12's tower placed under an interstitial; a pillar under a
  // frozen lintel rocked on it, awake long after the set-up.
  for (const auto& [seed, actions] : {std::pair{50645u, 600u}}) play(seed, actions);
}

// Three seeds in a row, as a hunt plays them: in the third, level 49's tower
// (StairsIce) was woken by a shop visit during its set-up, and a column's
// jitter, waking its resting neighbours again and again, kept all 45 blocks
// awake 4 s after the set-up.
TEST_F(MonkeyTest, AJitteringColumnLetsItsSettledTowerSleep) {
  for (const auto& [seed, actions] :
       {std::pair{70465u, 3000u}, std::pair{70466u, 3000u}, std::pair{70467u, 2800u}})
    play(seed, actions);
}

}  // namespace
