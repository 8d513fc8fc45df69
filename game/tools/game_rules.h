// The game's rules, checked on the running game after every frame: what may
// fire and when, what a level counts, what a grant adds, what a skin costs,
// how a level starts, and that nothing hangs in the air. They look only at
// what the game shows and holds (touches, counters, panels, the account, the
// blocks), never at how the code decides, so a fault anywhere on the way
// shows. The restless-player test runs them, and so does the built-in player
// under --debug. Each broken rule is kept as a line naming the frame, the
// level and what broke.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace crumble {

class PlayerController;
class TowerSetting;

class GameRules {
 public:
  /// Watches `engine` from now on (a frame hook), until destroyed.
  explicit GameRules(eng::Engine& engine);
  ~GameRules();
  GameRules(const GameRules&) = delete;
  GameRules& operator=(const GameRules&) = delete;

  /// The rules broken since the last call, one line each.
  std::vector<std::string> takeBroken();
  /// Every rule broken so far (not emptied by takeBroken).
  int brokenCount() const { return brokenCount_; }
  /// Shots launched in the level in play.
  int launchesThisLevel() const { return launches_; }
  /// Levels seen to finish.
  int finishes() const { return finishes_; }

 private:
  /// What is up on screen at one frame, and whether the cannon takes aims.
  struct Screen {
    bool settings = false, result = false, offer = false, shop = false, rate = false, ad = false;
    bool finished = false;     ///< the level is won, the next not started
    bool aimable = false;      ///< the level's cannon takes touches
    std::string what() const;  ///< what is up, in words (empty: nothing)
  };
  struct Gesture {
    int finger = -1;
    long began = 0;        ///< the frame it began
    bool onScene = false;  ///< began as the only touch, on the level, over no widget
    std::string notOnScene;
    int drawsAtStart = 0;
    bool aimed = false;      ///< a preview was drawn in one of its moved frames
    bool lineShown = false;  ///< the preview showed at its last look before the release
    bool otherFinger = false;
  };
  /// How the last gesture ended: lifted, or taken back by the system.
  struct Release {
    long frame = -10;
    Gesture gesture;
    Screen screen;
    bool cancelled = false;
  };

  void observe();
  Screen lookAtScreen() const;
  void watchGestures(const Screen& screen);
  void watchLaunches(const Screen& screen, bool finishedNow);
  /// Why the end of a gesture fired no shot (empty: it may have).
  static std::string WhyNoShot(const Release& r, const Screen& now, bool ray);
  void watchFinish(bool& finishedNow);
  void watchResultPanel();
  void watchStock();
  void watchSkins();
  void watchLevelStart(const Screen& screen);
  void watchHanging();
  void broke(const std::string& what);
  /// Notes a moment of the game (a panel up or down, a video, a finish, a
  /// shot) for the story a broken rule tells.
  void note(const std::string& what);
  /// A try begins or ends: the account it ends with is the one it began with.
  void watchTrial();
  std::string where() const;

  eng::Engine& engine_;
  int hookId_ = -1, pressHookId_ = -1;
  std::map<int, bool> pressOverUi_;  ///< this frame's presses: over a widget when they came
  std::vector<std::string> broken_;
  std::vector<std::string> story_;  ///< the latest moments, oldest first
  Screen lastScreen_;
  int brokenCount_ = 0;
  long frame_ = 0;
  bool started_ = false;

  // Gestures and shots.
  std::map<int, Gesture> gestures_;
  std::vector<Release> releases_;  ///< the gestures that ended in the latest frame with any
  int shots_ = 0;                  ///< the player's shot counters' sum at the last look
  size_t balls_ = 0;               ///< the player's ball list's length at the last look
  int launches_ = 0;
  bool rayHeld_ = false;

  // The level's finish.
  int levelIndex_ = -1;
  int levelId_ = -1;
  bool awaitingNext_ = false;
  bool judgeRunReported_ = false;
  int finishes_ = 0;

  // The result panel.
  bool resultShown_ = false;
  bool verdictDue_ = false;

  // The stock and the cards.
  int constant_ = 0, ray_ = 0;
  int constantShots_ = 0, rayShots_ = 0;
  bool oneCard_ = false, twoCard_ = false;
  bool stockKnown_ = false;

  // A tower tried from the workshop: the account when the try began.
  bool inTrial_ = false;
  bool towerTried_ = false;  ///< the tower in play was placed for a try
  bool trialWon_ = false;
  std::pair<int, int> stockBeforeTrial_{0, 0};
  bool knownBeforeTrial_ = false;
  eng::Ref<PlayerController> trialPlayer_;  ///< the try's player, until it goes
  std::string trialAccount_;

  // Skins and the videos that pay for them.
  std::vector<bool> unlocked_;
  int videosShown_ = 0, videosClosed_ = 0;
  int skinOnOffer_ = -1;  ///< the skin a video was started for (-1: none known)
  int skinShown_ = -1;    ///< the skin selected or on offer at the last look

  // The level's start.
  eng::Ref<TowerSetting> tower_;
  bool towerReady_ = false;
  double readyAt_ = 0.0;
  int launchesAtReady_ = 0;
  bool startCounted_ = false;

  // Blocks with nothing under them: since when (game time), by object.
  double nextHangLook_ = 0.0;
  std::map<const eng::Object*, double> unsupportedSince_;
  std::map<const eng::Object*, bool> hangReported_;
  std::set<const eng::Object*> everHeld_;  ///< blocks once seen held up
};

/// What "+3" on a card says: 3 (0 for a text that is no such count).
int CardAmount(const std::string& text);

}  // namespace crumble
