/*
 * Proves a tower by running the game headless as child processes and reducing what they print to
 * medians and shares. The constructor queues the (stock, seed) plays, and the owner then calls
 * step() again and again. Each call first reads the children that ended, through ReadPlayLine and
 * record, then fills the free slots from the queue. The campaign's results, kept by seed, let
 * SameGame settle some of the other stocks' plays without a process. The figures and the verdict
 * mean something only once step() has returned true and failure() is empty.
 */
#include "game/tools/tower_proof.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/platform/child_process.h"
#include "game/save/string_manager.h"
#include "game/tools/autoplay.h"

namespace crumble {

namespace {

// Takes a copy, so the sort leaves the caller's order alone. An even count gives the mean of the
// middle two: 8, 10, 11, 20 gives 10.5.
float median(std::vector<float> v) {
  if (v.empty()) return 0.0f;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0f;
}

}  // namespace

std::map<int, CurveLevel> ReadCurve(const std::string& text, const std::string& where) {
  std::map<int, CurveLevel> out;
  const auto lines = StringManager::getAllLine(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    const auto f = SplitFields(line, ',');
    // Fields that are missing or do not parse stay nullopt, which the check below turns into a
    // skipped line.
    std::optional<int> v[5];
    for (size_t i = 0; i < 5 && i < f.size(); ++i) v[i] = eng::parseInt32(Trim(f[i]));
    const auto shots = f.size() == 6 ? eng::parseFloat(Trim(f[5])) : std::nullopt;
    const bool ok = f.size() == 6 && shots && *shots >= 0 && *shots <= 1000 &&
                    std::all_of(std::begin(v), std::end(v),
                                [](const std::optional<int>& x) { return x && *x >= 0; });
    if (!ok) {
      eng::Log::error(where + " line " + std::to_string(n + 1) + ": \"" + Printable(line) +
                      "\" is not level,bursts,rays,bursts,rays,shots; skipped");
      continue;
    }
    // A level listed twice keeps its last row.
    out[*v[0]] = CurveLevel{{*v[1], *v[2]}, {*v[3], *v[4]}, *shots};
  }
  return out;
}

float CurveShotsAt(const std::map<int, CurveLevel>& curve, int level) {
  std::vector<float> around;
  for (int l = level - 2; l <= level + 1; ++l) {
    const auto it = curve.find(l);
    // The level itself counts even when it is a multiple of five; only its neighbours are
    // filtered. Level 11 takes the median of 9, 11 and 12, while level 10 uses 8, 9, 10 and 11.
    // With no row at all the result is 0.
    if (l != level && l % 5 != 0 && it != curve.end()) around.push_back(it->second.medianShots);
  }
  return median(around);
}

std::optional<PlayResult> ReadPlayLine(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    int level = 0, row = 0, shots = 0, stars = 0;
    if (std::sscanf(line.c_str(), "level %d row %d shots %d stars %d", &level, &row, &shots,
                    &stars) != 4)
      continue;
    PlayResult play{true, shots, stars};
    // What it still held: without it, the play is no other's game.
    const size_t held = line.find(" bursts ");
    // -1 marks the held counts as unknown, and SameGame refuses such a play.
    if (held == std::string::npos ||
        std::sscanf(line.c_str() + held, " bursts %d rays %d", &play.bursts, &play.rays) != 2)
      play.bursts = play.rays = -1;
    return play;
  }
  return std::nullopt;
}

bool SameGame(const PlayResult& play, std::pair<int, int> stock, std::pair<int, int> other) {
  if (!play.won || play.bursts < 0 || play.rays < 0) return false;
  // One kind of special shot: whether it is held comes out the same at every choice.
  const auto same = [&play](int held, int start, int otherStart, int askedFrom) {
    // With equal starts, or a win within askedFrom shots, the stock made no difference.
    if (start == otherStart || play.shots <= askedFrom) return true;
    const int used = start - held;
    // Starting with 3 and ending with 1 means 2 were used: a start of 5 would leave 3, the same
    // game, but a start of 2 would leave 0, so that game has to be played.
    return held > 0 && otherStart - used > 0;
  };
  return same(play.bursts, stock.first, other.first, kBurstFromShot) &&
         same(play.rays, stock.second, other.second, kRayFromShot);
}

StockFigures FiguresOf(const std::vector<PlayResult>& plays) {
  StockFigures f;
  f.plays = static_cast<int>(plays.size());
  // Leaves all figures at zero rather than dividing by zero.
  if (plays.empty()) return f;
  std::vector<float> shots;
  int three = 0, won = 0;
  for (const PlayResult& p : plays) {
    shots.push_back(static_cast<float>(p.won ? p.shots : kProofGiveUp));
    three += p.won && p.stars == 3;
    won += p.won;
  }
  f.medianShots = median(shots);
  f.threeStarShare = static_cast<float>(three) / static_cast<float>(plays.size());
  f.wonShare = static_cast<float>(won) / static_cast<float>(plays.size());
  return f;
}

// A started play: its index into stocks_, its seed, and the process it owns.
struct TowerProof::Running {
  int stock, seed;
  std::unique_ptr<eng::ChildProcess> child;
};

TowerProof::TowerProof(std::filesystem::path game, std::string code, int level,
                       const std::map<int, CurveLevel>& curve, int parallel)
    : game_(std::move(game)),
      code_(std::move(code)),
      level_(level),
      curveShots_(CurveShotsAt(curve, level)),
      parallel_(std::max(1, parallel)) {
  // A level without a row gets CurveLevel's defaults, where both stocks are {0, 2}; the videos'
  // plays are then not queued and the total is 20 instead of 30.
  const auto at = curve.find(level);
  const CurveLevel here = at != curve.end() ? at->second : CurveLevel{};
  stocks_ = {std::pair{0, 0}, here.campaign, here.videos};
  // A stock held twice (at the first levels the campaign's is every
  // video's) is played once: the plays are the same games. The campaign's
  // plays come first: another stock's play of a seed may turn out to be
  // the campaign's very game.
  for (const int stock : {1, 0, 2})
    if (stock == 1 || (stocks_[static_cast<size_t>(stock)] != stocks_[1] &&
                       (stock != 2 || stocks_[2] != stocks_[0])))
      for (int seed = 1; seed <= kProofSeeds; ++seed) queue_.emplace_back(stock, seed);
  taken_.assign(queue_.size(), false);
}

std::optional<PlayResult> TowerProof::sharedPlay(int stock, int seed) const {
  const auto it = campaign_.find(seed);
  if (it == campaign_.end() ||
      !SameGame(it->second, stocks_[1], stocks_[static_cast<size_t>(stock)]))
    return std::nullopt;
  return it->second;
}

// Files the play under every stock with the same counts, so a stock left out of the queue still
// gets its figures. done_ rises once per queue entry, however many stocks share it.
void TowerProof::record(int stock, int seed, const PlayResult& play) {
  if (stock == 1) campaign_[seed] = play;
  for (size_t s = 0; s < stocks_.size(); ++s)
    if (stocks_[s] == stocks_[static_cast<size_t>(stock)]) results_[s].push_back(play);
  ++done_;
}

// Defined here because destroying running_ needs the complete Running.
TowerProof::~TowerProof() = default;

bool TowerProof::step() {
  // A failure is final and also returns true, so callers must look at failure() before the
  // figures.
  if (!failure_.empty()) return true;
  // Read what ended.
  for (auto it = running_.begin(); it != running_.end();) {
    Running& r = **it;
    if (!r.child->poll()) {
      ++it;
      continue;
    }
    // A child that ended without a result line counts as a play not won.
    record(r.stock, r.seed, ReadPlayLine(r.child->output()).value_or(PlayResult{}));
    it = running_.erase(it);
  }
  // Start what may start: the code, not a file, so nothing is left behind.
  // Another stock's play waits for the campaign's play of its seed, which
  // may be its very game.
  for (size_t k = 0; k < queue_.size() && static_cast<int>(running_.size()) < parallel_; ++k) {
    if (taken_[k]) continue;
    const auto [stock, seed] = queue_[k];
    if (stock != 1) {
      // Left untaken, so a later step() looks at it again.
      if (!campaign_.count(seed)) continue;
      if (const auto same = sharedPlay(stock, seed)) {
        taken_[k] = true;
        record(stock, seed, *same);
        continue;
      }
    }
    taken_[k] = true;
    const auto s = stocks_[static_cast<size_t>(stock)];
    std::string why;
    auto child = eng::ChildProcess::start(
        game_,
        {"--headless", "--tower", code_, "--autoplay", "--levels", "1", "--give-up",
         std::to_string(kProofGiveUp), "--seed", std::to_string(seed), "--no-videos",
         "--end-at-win", "--stock", std::to_string(s.first) + "," + std::to_string(s.second)},
        why);
    // One failed start ends the whole proof; the plays still running are dropped.
    if (!child) {
      failure_ = why;
      running_.clear();
      return true;
    }
    running_.push_back(std::make_unique<Running>(Running{stock, seed, std::move(child)}));
    ++games_;
  }
  return done_ == total();
}

std::string TowerProof::verdict() const {
  const float mine = figures(1).medianShots;
  // The margin is inclusive: against a curve of 10, medians from 8.5 to 11.5 fit.
  if (std::abs(mine - curveShots_) <= 1.5f) return "fits the curve";
  return mine < curveShots_ ? "easier than the curve" : "harder than the curve";
}

bool TowerProof::beaten() const {
  if (done_ != total() || !failure_.empty()) return false;
  for (int s = 0; s < 3; ++s)
    if (figures(s).wonShare < 1.0f) return false;
  return true;
}

}  // namespace crumble
