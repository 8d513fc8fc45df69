// Whether a tower can be played as built: it stands at the game's solver
// settings (no block moves a centimetre, nothing stays awake), it sits on the
// tower spot whole in the level camera's view, the judge sees it standing
// with room to spare, and once knocked flat its rubble counts as a win.
// tower-tool's check prints what this finds; the workshop shows it on the
// blocks themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace crumble {

/// The most a standing block may move in a check (1 cm).
inline constexpr float kMaxStandingDrift = 0.01f;

struct TowerCheckOptions {
  double seconds = 30.0;  ///< how long the tower stands
  float turn = 0.0f;      ///< degrees about the vertical, as a level's template turns it
  double wakeAt = 0.0;    ///< > 0: every block woken then, as a ball landing beside it does
  std::optional<float> destroyHeight;
  /// Knock the tower flat even without a destroy height, to measure one.
  bool measure = false;
  /// Knock it flat at all (with a destroy height or `measure`): a check of
  /// standing alone leaves it standing.
  bool knock = true;
};

struct TowerCheck {
  int blocks = 0;                ///< blocks built
  eng::Vec3 lo{0.0f}, hi{0.0f};  ///< their bounds as built
  std::vector<float> moves;      ///< how far each block moved, in build order
  float worstMove = 0.0f;
  int awake = 0;     ///< bodies awake at the end
  int mistakes = 0;  ///< errors logged while building
  bool stands = false;
  std::vector<std::string> placement;  ///< where it stands, in words; empty when fine
  std::vector<std::string> close;      ///< blocks too near the destroy height, in words
  int closeCount = 0;
  // Knocked flat (when a destroy height is given or `measure`):
  bool flattened = false;
  float flatTop = 0.0f;    ///< the highest piece after
  float flatShare = 0.0f;  ///< of the counted pieces, the share below the destroy height
  bool flatWon = false;
  float holdFirst = -1.0f, holdLast = -1.0f;  ///< destroy heights that hold both ways (-1: none)
  float measured = 0.0f;                      ///< the middle of that range (NaN when none holds)

  /// Everything the check asked holds (a knock without a destroy height, to
  /// measure one, is not a win).
  bool passes() const {
    return stands && closeCount == 0 && placement.empty() && (!flattened || flatWon);
  }
};

/// Widens `lo`..`hi` to the world bounds of every collider of `block` (its
/// fragments included).
void GrowBounds(eng::Object& block, eng::Vec3& lo, eng::Vec3& hi);

/// The share of the counted blocks the judge must see down after the knock:
/// the game's winning half and 15 % to spare, as a player's rubble lies less
/// evenly than the knock leaves it.
float FlatWinShare();

/// Checks the packed tower file `packed` (`name` for log lines) in `engine`,
/// which the check fills with a ground and the tower: give it an engine of
/// its own.
TowerCheck CheckTower(eng::Engine& engine, const std::string& name, const std::string& packed,
                      const TowerCheckOptions& options);

}  // namespace crumble
