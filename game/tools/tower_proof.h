// A tower proven by the built-in player: played on ten seeds under three
// stocks (none, the campaign's at a level, every video's at that level),
// each play a headless game started beside this one, a few at a time, read
// as they end; a play that would be another stock's very game is not played
// again (SameGame). The figures are those of the level report: a play
// not won in 30 shots counts as 30; the verdict compares the median under
// the campaign's stock with the shipped levels around that level.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace eng {
class ChildProcess;
}

namespace crumble {

/// A level's row of the measured curve (content/levels/curve.txt).
struct CurveLevel {
  std::pair<int, int> campaign{0, 2};  ///< bursts, rays the campaign holds there
  std::pair<int, int> videos{0, 2};    ///< the same for a player who takes every video
  float medianShots = 0.0f;            ///< under the campaign's stock
};
/// Reads "level,cb,cr,vb,vr,median" lines ("#" lines are notes); a bad line is logged and left out.
std::map<int, CurveLevel> ReadCurve(const std::string& text, const std::string& where);
/// The shots the curve asks at `level`: the median of the ordinary levels
/// around it (two before, one after; breathers and tenths left out).
float CurveShotsAt(const std::map<int, CurveLevel>& curve, int level);

/// One play's line from the built-in player: shots and stars, or nullopt
/// when it was not won (given up, or no shot could be aimed).
struct PlayResult {
  bool won = false;
  int shots = 0;
  int stars = 0;
  int bursts = 0, rays = 0;  ///< the special shots still held at the win
};
std::optional<PlayResult> ReadPlayLine(const std::string& output);
/// Whether the built-in player, starting a seed's play holding `other`,
/// plays the very game `play` was, which started holding `stock`: it
/// chooses a special shot only by whether it holds one, so two stocks make
/// one game while each such choice comes out the same (never asked, or the
/// same count, or both still holding one at the win).
bool SameGame(const PlayResult& play, std::pair<int, int> stock, std::pair<int, int> other);

inline constexpr int kProofSeeds = 10;
inline constexpr int kProofGiveUp = 30;

struct StockFigures {
  float medianShots = 0.0f;  ///< a play not won counts as kProofGiveUp
  float threeStarShare = 0.0f;
  float wonShare = 0.0f;
  int plays = 0;
};
StockFigures FiguresOf(const std::vector<PlayResult>& plays);

class TowerProof {
 public:
  /// The stocks, in order: none, the campaign's, every video's.
  static constexpr std::array<const char*, 3> kStockNames{"no specials", "campaign", "videos"};
  /// Plays the tower of share code `code` with `game` (a crumble program)
  /// at `level` of `curve`, `parallel` plays at a time.
  TowerProof(std::filesystem::path game, std::string code, int level,
             const std::map<int, CurveLevel>& curve, int parallel);
  ~TowerProof();
  TowerProof(const TowerProof&) = delete;
  TowerProof& operator=(const TowerProof&) = delete;

  /// Starts what may start and reads what ended; true once every play is in.
  bool step();
  int done() const { return done_; }
  int total() const { return static_cast<int>(queue_.size()); }
  /// The games started so far: a play that is another's very game is not.
  int games() const { return games_; }
  const std::string& failure() const { return failure_; }
  StockFigures figures(int stock) const { return FiguresOf(results_[static_cast<size_t>(stock)]); }
  std::pair<int, int> stock(int i) const { return stocks_[static_cast<size_t>(i)]; }
  int level() const { return level_; }
  float curveShots() const { return curveShots_; }
  /// "fits the curve", "easier than the curve" or "harder than the curve".
  std::string verdict() const;
  /// Won on every seed under every stock.
  bool beaten() const;

 private:
  struct Running;
  std::filesystem::path game_;
  std::string code_;
  int level_;
  float curveShots_;
  int parallel_;
  std::array<std::pair<int, int>, 3> stocks_;
  std::vector<std::pair<int, int>> queue_;  // (stock, seed) of every play, the campaign's first
  std::vector<bool> taken_;                 // by queue_: started, or found to be another's game
  std::map<int, PlayResult> campaign_;      // the campaign's plays by seed, as they end
  int done_ = 0;
  int games_ = 0;
  /// A play whose game another stock's play has: its result, else nullopt.
  std::optional<PlayResult> sharedPlay(int stock, int seed) const;
  void record(int stock, int seed, const PlayResult& play);
  std::vector<std::unique_ptr<Running>> running_;
  std::array<std::vector<PlayResult>, 3> results_;
  std::string failure_;
};

}  // namespace crumble
