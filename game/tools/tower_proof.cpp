#include "game/tools/tower_proof.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/platform/child_process.h"
#include "game/save/string_manager.h"

namespace crumble {

namespace {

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
    out[*v[0]] = CurveLevel{{*v[1], *v[2]}, {*v[3], *v[4]}, *shots};
  }
  return out;
}

float CurveShotsAt(const std::map<int, CurveLevel>& curve, int level) {
  std::vector<float> around;
  for (int l = level - 2; l <= level + 1; ++l) {
    const auto it = curve.find(l);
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
                    &stars) == 4)
      return PlayResult{true, shots, stars};
  }
  return std::nullopt;
}

StockFigures FiguresOf(const std::vector<PlayResult>& plays) {
  StockFigures f;
  f.plays = static_cast<int>(plays.size());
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
  const auto at = curve.find(level);
  const CurveLevel here = at != curve.end() ? at->second : CurveLevel{};
  stocks_ = {std::pair{0, 0}, here.campaign, here.videos};
  // A stock held twice (at the first levels the campaign's is every
  // video's) is played once: the plays are the same games.
  for (int stock = 0; stock < 3; ++stock)
    if (std::find(stocks_.begin(), stocks_.begin() + stock, stocks_[static_cast<size_t>(stock)]) ==
        stocks_.begin() + stock)
      for (int seed = 1; seed <= kProofSeeds; ++seed) queue_.emplace_back(stock, seed);
}

TowerProof::~TowerProof() = default;

bool TowerProof::step() {
  if (!failure_.empty()) return true;
  // Read what ended.
  for (auto it = running_.begin(); it != running_.end();) {
    Running& r = **it;
    if (!r.child->poll()) {
      ++it;
      continue;
    }
    const auto play = ReadPlayLine(r.child->output());
    for (size_t s = 0; s < stocks_.size(); ++s)
      if (stocks_[s] == stocks_[static_cast<size_t>(r.stock)])
        results_[s].push_back(play.value_or(PlayResult{}));
    ++done_;
    it = running_.erase(it);
  }
  // Start what may start: the code, not a file, so nothing is left behind.
  while (static_cast<int>(running_.size()) < parallel_ && next_ < queue_.size()) {
    const auto [stock, seed] = queue_[next_++];
    const auto s = stocks_[static_cast<size_t>(stock)];
    std::string why;
    auto child = eng::ChildProcess::start(
        game_,
        {"--headless", "--tower", code_, "--autoplay", "--levels", "1", "--give-up",
         std::to_string(kProofGiveUp), "--seed", std::to_string(seed), "--no-videos",
         "--end-at-win", "--stock", std::to_string(s.first) + "," + std::to_string(s.second)},
        why);
    if (!child) {
      failure_ = why;
      running_.clear();
      return true;
    }
    running_.push_back(std::make_unique<Running>(Running{stock, seed, std::move(child)}));
  }
  return done_ == total();
}

std::string TowerProof::verdict() const {
  const float mine = figures(1).medianShots;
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
