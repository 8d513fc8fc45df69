#include "game/level/tower_check.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/engine.h"
#include "game/level/cube_triggers.h"
#include "game/level/tower_builder.h"
#include "game/level/tower_placement.h"
#include "game/level/tower_resources.h"
#include "game/level/tower_setting.h"

namespace crumble {

namespace {

// The knock: how hard the blocks are sent out (m/s at the top), in how many
// rounds, and how long the rubble settles.
constexpr float kFlattenSpeed = 3.0f;
constexpr double kFlattenSeconds = 8.0;
constexpr int kFlattenRounds = 4;
constexpr float kWinShare = 0.5f;
constexpr float kFlattenSpare = 0.15f;
constexpr double kStep = 0.02;

/// What the judge measures of one tower piece: its block (counted from 1,
/// in build order), its transform and where it started.
struct Judged {
  int block;
  eng::Transform* t;
  float startY;
};

/// The share of the judged pieces that start at or above `h` and lie below it now.
float shareDown(const std::vector<Judged>& judged, const std::vector<float>& ys, float h) {
  int counted = 0, down = 0;
  for (size_t i = 0; i < judged.size(); ++i) {
    if (judged[i].startY < h) continue;
    ++counted;
    down += ys[i] < h;
  }
  return counted > 0 ? static_cast<float>(down) / static_cast<float>(counted) : 0.0f;
}

/// Knocks the standing tower flat and asks the judge whether that is a win:
/// every block is sent out from the tower's axis (the top the fastest, as a
/// heap of rubble leaves it), then the rubble settles. A tower whose rubble
/// stays piled above its destroy height would look beaten and not count.
void knockFlat(eng::Object& root, const std::vector<Judged>& judged,
               const std::optional<float>& destroyHeight, TowerCheck& out) {
  eng::Engine& engine = root.engine();
  const eng::Vec3 lo = out.lo, hi = out.hi;
  const eng::Vec3 axis = (lo + hi) * 0.5f;
  const float tall = std::max(hi.y - lo.y, 0.1f);
  // Glass breaks and frozen blocks thaw, as a ball's hit leaves them.
  for (CubeTrigger* pane : root.getComponentsInChildren<CubeTrigger>(true)) pane->Break();
  for (CubeTrigger2* ice : root.getComponentsInChildren<CubeTrigger2>(true)) ice->Release();
  // Each block goes out from the axis with a sideways scatter and a spin (a
  // fixed seed: the check gives the same answer every run), so pillars and
  // dominoes topple rather than slide. Four rounds a second apart, each for
  // what still stands above the bottom course, as ball after ball lands.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
  const std::vector<eng::Rigidbody*> bodies = root.getComponentsInChildren<eng::Rigidbody>(true);
  for (int round = 0; round < kFlattenRounds; ++round) {
    for (eng::Rigidbody* rb : bodies) {
      const eng::Vec3 p = rb->transform().position();
      if (round > 0 && p.y < lo.y + 0.5f) continue;
      eng::Vec3 outward(p.x - axis.x, 0.0f, p.z - axis.z);
      const float len = glm::length(outward);
      outward = len > 1e-3f ? outward / len : eng::Vec3(0, 0, 1);
      const float up = std::clamp((p.y - lo.y) / tall, 0.0f, 1.0f);
      const eng::Vec3 scatter(jitter(random), 0.0f, jitter(random));
      rb->wakeUp();
      rb->setVelocity(outward * (kFlattenSpeed * (0.25f + 0.75f * up)) + scatter);
      rb->setAngularVelocity({jitter(random) * 4, jitter(random) * 4, jitter(random) * 4});
    }
    for (int f = 0; f < 50; ++f) engine.step(kStep);
  }
  for (int f = 0; f < static_cast<int>(kFlattenSeconds / kStep); ++f) engine.step(kStep);
  std::vector<float> ys;
  float top = -1e30f;
  for (const Judged& j : judged) {
    ys.push_back(j.t->position().y);
    top = std::max(top, ys.back());
  }
  const float needed = FlatWinShare();
  out.flattened = true;
  out.flatTop = top;
  out.flatShare = destroyHeight ? shareDown(judged, ys, *destroyHeight) : 0.0f;
  out.flatWon = destroyHeight && out.flatShare >= needed;
  // The heights that hold: clear of every start by the margin, and flat rubble won.
  for (float h = 0.05f; h <= hi.y; h += 0.01f) {
    bool clear = shareDown(judged, ys, h) >= needed;
    for (const Judged& j : judged) clear = clear && std::fabs(j.startY - h) >= kDestroyHeightMargin;
    if (!clear) {
      if (out.holdFirst >= 0) break;
      continue;
    }
    if (out.holdFirst < 0) out.holdFirst = h;
    out.holdLast = h;
  }
  out.measured = out.holdFirst < 0 ? std::nanf("")
                                   : std::round((out.holdFirst + out.holdLast) * 50.0f) / 100.0f;
}

}  // namespace

void GrowBounds(eng::Object& block, eng::Vec3& lo, eng::Vec3& hi) {
  for (eng::Collider* c : block.getComponentsInChildren<eng::Collider>(true)) {
    const auto [a, b] = c->bounds();
    lo = glm::min(lo, a);
    hi = glm::max(hi, b);
  }
}

float FlatWinShare() {
  return kWinShare + kFlattenSpare;
}

TowerCheck CheckTower(eng::Engine& engine, const std::string& name, const std::string& packed,
                      const TowerCheckOptions& options) {
  TowerCheck out;
  // The game's solver, as a level runs it: the new tower's counts, then the
  // settled ones. A turned variant must stand too.
  eng::LogCapture log;
  eng::Object* root = StandTowerOnTestGround(engine, {name, packed}, options.turn);
  out.blocks = root->childCount();
  out.mistakes = log.count(eng::LogLevel::Error);
  if (out.blocks == 0) return out;
  std::vector<eng::Transform*> blocks;
  std::vector<eng::Vec3> start;
  out.lo = eng::Vec3(1e30f);
  out.hi = eng::Vec3(-1e30f);
  for (int i = 0; i < root->childCount(); ++i) {
    blocks.push_back(&root->child(i)->transform());
    start.push_back(blocks.back()->position());
    GrowBounds(*root->child(i), out.lo, out.hi);
  }
  // What the judge measures: every transform of the tower (a pane's pieces too).
  std::vector<Judged> judged;
  std::function<void(int, eng::Object&)> collect = [&](int block, eng::Object& o) {
    if (!o.activeInHierarchy()) return;
    judged.push_back({block, &o.transform(), o.transform().position().y});
    for (int k = 0; k < o.childCount(); ++k) collect(block, *o.child(k));
  };
  for (int i = 0; i < root->childCount(); ++i) collect(i + 1, *root->child(i));
  const int frames = static_cast<int>(options.seconds / kStep);
  const int settled = static_cast<int>(kTowerSettleSeconds / kStep);
  for (int f = 0; f < frames; ++f) {
    if (f == settled) UseTowerSolver(engine, kSettledTowerSolver);
    if (options.wakeAt > 0 && f == static_cast<int>(options.wakeAt / kStep))
      for (eng::Rigidbody* rb : root->getComponentsInChildren<eng::Rigidbody>(true)) rb->wakeUp();
    engine.step(kStep);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    out.moves.push_back(glm::length(blocks[i]->position() - start[i]));
    out.worstMove = std::max(out.worstMove, out.moves.back());
  }
  // Standing: nothing moved a centimetre, and nothing is awake at the end (a
  // tower that stays awake creeps, and costs the frame its solver time).
  out.awake = eng::PhysicsWorld::of(engine).awakeBodyCount();
  out.mistakes = log.count(eng::LogLevel::Error);
  out.stands = out.worstMove <= kMaxStandingDrift && out.awake == 0 && out.mistakes == 0;
  // Where it stands: on the tower spot and the platform, whole in the view.
  std::vector<BlockBounds> boxes;
  for (int i = 0; i < root->childCount(); ++i) {
    eng::Vec3 a(1e30f), b(-1e30f);
    GrowBounds(*root->child(i), a, b);
    if (a.x <= b.x) boxes.push_back({a, b});
  }
  out.placement = JudgeTowerPlacement(boxes).problems;
  // The judge must see the standing tower as standing, with room to spare:
  // a block a hair above the destroy height settles below it and counts as
  // fallen before any shot.
  if (options.destroyHeight) {
    const float h = *options.destroyHeight, m = kDestroyHeightMargin;
    for (const Judged& j : judged) {
      const float y = j.t->position().y;
      std::string why;
      if (std::fabs(j.startY - h) < m)
        why = "starts at y " + eng::formatNumber(j.startY);
      else if (j.startY >= h && y < h + m)
        why = "starts above it and settles at y " + eng::formatNumber(y);
      if (why.empty()) continue;
      if (out.closeCount++ < 5)
        out.close.push_back("block " + std::to_string(j.block) + " (" + j.t->object().name + ") " +
                            why);
    }
  }
  if (options.knock && (options.destroyHeight || options.measure))
    knockFlat(*root, judged, options.destroyHeight, out);
  return out;
}

}  // namespace crumble
