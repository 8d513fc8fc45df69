// A player for the running game: between frames it looks at the screen and
// feeds the input as the window feeds the mouse (press, moves, release of
// finger 0). It aims at the standing part of the tower from the blocks'
// poses, switches to a burst or a ray when it holds one and a level drags
// on, takes the result panel's offers, closes ads with their close button,
// declines the rate prompt, closes the settings if it finds them open, and
// prints one line per level and a summary.
#pragma once

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace crumble {

/// The special shots wait for a level that has stood this many balls: a
/// ray is chosen from the shot after the eighth while one is held, else a
/// burst from the shot after the fifth while one is held.
inline constexpr int kBurstFromShot = 5;
inline constexpr int kRayFromShot = 8;

struct AutoPlayOptions {
  int levels = 0;          ///< stop after this many won levels (0: never)
  std::uint32_t seed = 1;  ///< the aim's small jitter
  bool takeOffers = true;  ///< watch the result panel's rewarded video
  std::FILE* out = stdout;
  /// When set, pictures of the game's moments go here (in a window): the aim
  /// preview, a falling tower, the result panel, the shop, the new-skin offer.
  std::string pictures;
  /// A level not won after this many shots ends the run (0: play on).
  int giveUpAfter = 0;
  /// The last level asked for ends the run at its win, its stars those its
  /// shots earn, without waiting for the result panel (a proof's plays).
  bool endAtWin = false;
};

class AutoPlayer {
 public:
  struct Level {
    int number = 0;  ///< the level number shown
    int row = 0;     ///< the row of the level table
    int shots = 0;
    int stars = 0;
    double seconds = 0;  ///< game time from the tower's reveal to the win
    // How the level felt:
    double flight = -1;   ///< mean seconds from a normal ball's launch to its first touch
    int offPlatform = 0;  ///< blocks that ended off the platform (over its edge, or beyond it)
    int leftView = 0;     ///< blocks thrown up into the top bar (or out of view) at some moment
    float spread = 0;     ///< the farthest a block on the platform ended from the tower's spot (m)
    int bursts = 0, rays = 0;            ///< the special shots held when it was won
    int startBursts = 0, startRays = 0;  ///< and when its tower was ready for the first shot
  };

  AutoPlayer(eng::Engine& engine, AutoPlayOptions options);
  /// Between two frames: decides what the finger does in the next one.
  void beforeFrame();
  /// The levels asked for are won and their lines printed, or a level was given up.
  bool finished() const {
    return gaveUp_ || (options_.levels > 0 && static_cast<int>(levels_.size()) >= options_.levels &&
                       levels_.back().stars >= 0);
  }
  /// A level was not won within AutoPlayOptions::giveUpAfter shots, or no
  /// shot could be aimed at it at all.
  bool gaveUp() const { return gaveUp_; }
  const std::vector<Level>& levels() const { return levels_; }
  /// The closing lines: levels, shots, stars, game time and how fast it ran.
  void printSummary(double wallSeconds) const;

 private:
  void printLevel(const Level& l) const;
  enum class Gesture { None, Drag, Click };
  bool clickObject(const eng::Object* target);
  void startDrag(eng::Vec2 from, eng::Vec2 to, int frames);
  bool stepGesture();
  bool handleScreens();
  /// The new-skin offer and the shop.
  bool handleSkinScreens(double real);
  void playLevel();
  /// The point of the standing tower to aim at, if any block stands.
  bool pickTarget(eng::Vec3& target);
  /// Whether the tower still moves (compared with the last call's look).
  bool towerMoving();
  void noteLevelState();
  /// Flight times, blocks out of view; and at the win, where the blocks ended.
  void watchFeel();
  void noteLanding(Level& level);
  /// Takes the picture `name` once (with a window and a pictures folder).
  void picture(const std::string& name);

  eng::Engine& engine_;
  AutoPlayOptions options_;
  std::mt19937 random_;
  std::vector<Level> levels_;

  // The gesture in progress.
  Gesture gesture_ = Gesture::None;
  eng::Vec2 from_{0.0f}, to_{0.0f};
  int step_ = 0, steps_ = 0;
  bool checkShot_ = false;

  // The level in progress.
  bool playing_ = false;
  int seenIndex_ = -1;
  Level current_;
  double readyAt_ = 0;
  double lastShotAt_ = -100;
  double lastClickAt_ = -100;
  bool offerTaken_ = false;
  bool skinOfferTried_ = false;
  bool shopAdTried_ = false;
  bool shopVisited_ = false;
  double panelSeenAt_ = -1;
  std::vector<eng::Vec3> lastPoses_;
  double lastLookAt_ = 0;
  std::vector<std::string> taken_;
  double fallingAt_ = -1;
  bool gaveUp_ = false;
  int missedAims_ = 0;  ///< drags in a row that armed no shot

  // Feel: the ball in flight, the flights so far, blocks seen out of view.
  size_t ballsSeen_ = 0;
  std::vector<std::pair<size_t, double>> flying_;  ///< (index in the player's balls, launch time)
  double lastTouchAt_ = -100;                      ///< when a ball last touched something first
  std::vector<double> flights_;
  std::vector<bool> leftView_;
};

}  // namespace crumble
