// A 1,000-block tower stepped through the engine layer (components,
// transform sync, contact events) and by raw Bullet with the same bodies and
// settings, at the solver settings a tower plays with (its second pair, 20
// and 8: Bullet makes 28 passes), in two states: awake (just knocked over,
// everything moving) and settled (asleep). The two sides take turns at going
// first. Prints ms per fixed step, the ratios, the engine's own time per step
// outside Bullet's step as a share of Bullet's, the cost of removing the
// whole tower at once, and on the last line the larger ratio as
// "overhead ratio: X.XX". Before it, two of the game's own towers (the
// largest, and one with ice blocks that the game moves itself) built as a
// level builds them: ms per step standing (the game's solver, switched to the
// settled one after 3 s), how many bodies are awake when they have stood, and
// ms per step once every block is knocked.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/engine.h"
#include "game/level/tower_builder.h"
#include "game/level/tower_setting.h"
#include "tests/support/brick_tower.h"

extern btScalar gDeactivationTime;

namespace {

constexpr int kSide = 10;  // 10 x 10 x 10 blocks
constexpr float kDt = 0.02f;
constexpr int kSettleSteps = 400;
constexpr int kAwakeSteps = 60;
constexpr int kSleepSteps = 300;
constexpr int kRepeats = 4;

/// The solver settings of a tower in play.
struct Solver {
  int iterations, velocityIterations;
};
Solver gameSolver() {
  const crumble::TowerSetting tower;
  return {tower.mDefaultSolverIterations2, tower.mDefaultSolverVelocityIterations2};
}

testbeds::BrickTower towerSpec() {
  testbeds::BrickTower t;
  t.sideX = t.sideZ = t.levels = kSide;
  return t;
}
const testbeds::BrickTower kTower = towerSpec();
const eng::Vec3 kBlockSize = kTower.blockSize;
// The knock: every block gets the same push, so both worlds see the same motion.
eng::Vec3 knockVelocity(int x, int y, int z) {
  return {1.5f + 0.1f * y, 0.5f, 0.3f * (z - 4.5f)};
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Figures {
  double awakeMs = 0.0;
  double asleepMs = 0.0;
  double ownAwakeMs = 0.0;  // engine only: per step, outside Bullet's step (awake)
  int awakeBodies = 0;
  double removeMs =
      0.0;  // engine only: the tower destroyed at once, then the step that takes it out
};

Figures runEngine() {
  eng::Log::setEchoLevel(eng::LogLevel::Error);
  eng::Engine engine(
      eng::EngineConfig{std::filesystem::temp_directory_path() / "crumble-bench-physics", {}});
  auto& world = eng::PhysicsWorld::of(engine);
  world.setDefaultSolverIterations(gameSolver().iterations);
  world.setDefaultSolverVelocityIterations(gameSolver().velocityIterations);
  eng::Object* ground = engine.createObject("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->addComponent<eng::BoxCollider>()->size = {200, 1, 200};
  eng::Object* root = engine.createObject("Tower");
  std::vector<eng::Rigidbody*> bodies;
  for (eng::Object* b : testbeds::buildBrickTower(engine, kTower, root))
    bodies.push_back(b->getComponent<eng::Rigidbody>());
  for (int i = 0; i < kSettleSteps; ++i) world.step(kDt);
  Figures f;
  // Settled: everything asleep.
  auto t = Clock::now();
  for (int i = 0; i < kSleepSteps; ++i) world.step(kDt);
  f.asleepMs = msSince(t) / kSleepSteps;
  // Knocked over.
  int i = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int z = 0; z < kSide; ++z)
        bodies[static_cast<size_t>(i++)]->setVelocity(knockVelocity(x, y, z));
  t = Clock::now();
  double own = 0.0;
  for (int s = 0; s < kAwakeSteps; ++s) {
    world.step(kDt);
    own += world.lastStepMs() - world.lastBulletMs();
  }
  f.awakeMs = msSince(t) / kAwakeSteps;
  f.ownAwakeMs = own / kAwakeSteps;
  f.awakeBodies = world.awakeBodyCount();
  // A level change: the whole tower goes at once.
  t = Clock::now();
  engine.destroyImmediate(root);
  world.step(kDt);
  f.removeMs = msSince(t);
  return f;
}

Figures runRaw() {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  world.getSolverInfo().m_solverMode = SOLVER_USE_WARMSTARTING | SOLVER_SIMD |
                                       SOLVER_RANDMIZE_ORDER | SOLVER_USE_2_FRICTION_DIRECTIONS;
  eng::PhysicsSettings settings;
  settings.defaultSolverIterations = gameSolver().iterations;
  settings.defaultSolverVelocityIterations = gameSolver().velocityIterations;
  world.getSolverInfo().m_numIterations = eng::PhysicsWorld::bulletIterations(settings);
  world.getSolverInfo().m_leastSquaresResidualThreshold = eng::PhysicsWorld::kSolverResidual;
  gDeactivationTime = settings.sleepTime;

  btBoxShape groundShape(btVector3(100, 0.5f, 100));
  btCollisionObject ground;
  ground.setCollisionShape(&groundShape);
  ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  ground.setFriction(0.6f);
  world.addCollisionObject(&ground);

  btBoxShape blockShape(btVector3(kBlockSize.x / 2, kBlockSize.y / 2, kBlockSize.z / 2));
  blockShape.setMargin(0.04f);
  btVector3 inertia;
  blockShape.calculateLocalInertia(1.0f, inertia);
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int z = 0; z < kSide; ++z) {
        btRigidBody::btRigidBodyConstructionInfo ci(1.0f, nullptr, &blockShape, inertia);
        auto b = std::make_unique<btRigidBody>(ci);
        const eng::Vec3 p = kTower.position(x, y, z);
        b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        b->setFriction(0.6f);
        b->setDamping(0.0f, 0.05f);
        b->setSleepingThresholds(0.3f, 0.4f);
        world.addRigidBody(b.get());
        bodies.push_back(std::move(b));
      }
  for (int i = 0; i < kSettleSteps; ++i) world.stepSimulation(kDt, 0, kDt);
  Figures f;
  auto t = Clock::now();
  for (int i = 0; i < kSleepSteps; ++i) world.stepSimulation(kDt, 0, kDt);
  f.asleepMs = msSince(t) / kSleepSteps;
  int i = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int z = 0; z < kSide; ++z) {
        const eng::Vec3 v = knockVelocity(x, y, z);
        bodies[static_cast<size_t>(i)]->setLinearVelocity(btVector3(v.x, v.y, v.z));
        bodies[static_cast<size_t>(i++)]->activate(true);
      }
  t = Clock::now();
  for (int s = 0; s < kAwakeSteps; ++s) world.stepSimulation(kDt, 0, kDt);
  f.awakeMs = msSince(t) / kAwakeSteps;
  for (auto& b : bodies) f.awakeBodies += b->isActive();
  for (auto& b : bodies) world.removeRigidBody(b.get());
  world.removeCollisionObject(&ground);
  return f;
}

}  // namespace

/// One shipped tower stood and knocked, engine only.
struct GameTowerFigures {
  int blocks = 0;
  double standingMs = 1e9;  // per step over 10 s untouched
  int awakeAfter = 0;       // bodies awake after those 10 s
  double knockedMs = 1e9;   // per step over the 1 s after every block is pushed
};

GameTowerFigures runGameTower(const std::string& name) {
  GameTowerFigures f;
  eng::Engine engine(
      eng::EngineConfig{std::filesystem::temp_directory_path() / "crumble-bench-physics", {}});
  const auto text = engine.resources().loadText("towers/" + name + ".tower");
  if (!text) return f;
  eng::Object* root = crumble::StandTowerOnTestGround(engine, {name, *text});
  auto& world = eng::PhysicsWorld::of(engine);
  f.blocks = root->childCount();
  const int settled = static_cast<int>(crumble::kTowerSettleSeconds / kDt);
  auto t = Clock::now();
  for (int i = 0; i < 500; ++i) {
    if (i == settled) crumble::UseTowerSolver(engine, crumble::kSettledTowerSolver);
    engine.step(kDt);
  }
  f.standingMs = msSince(t) / 500;
  f.awakeAfter = world.awakeBodyCount();
  int i = 0;
  for (eng::Rigidbody* rb : root->getComponentsInChildren<eng::Rigidbody>(true)) {
    rb->wakeUp();
    if (!rb->isKinematic()) rb->setVelocity({1.5f, 0.5f, 0.1f * static_cast<float>(i++ % 7 - 3)});
  }
  t = Clock::now();
  for (int s = 0; s < 50; ++s) engine.step(kDt);
  f.knockedMs = msSince(t) / 50;
  return f;
}

void printGameTowers() {
  for (const char* name : {"BricksMega", "IceBricks"}) {
    GameTowerFigures best;
    for (int r = 0; r < kRepeats; ++r) {
      const GameTowerFigures g = runGameTower(name);
      best.blocks = g.blocks;
      best.awakeAfter = g.awakeAfter;
      best.standingMs = std::min(best.standingMs, g.standingMs);
      best.knockedMs = std::min(best.knockedMs, g.knockedMs);
    }
    if (best.blocks == 0) {
      std::printf("%s: the tower file was not found or made no blocks\n", name);
      continue;
    }
    std::printf(
        "%s (%d blocks, as a level builds it): standing %.3f ms per step over 10 s, %d awake "
        "after them; knocked %.3f ms per step (best of %d)\n",
        name, best.blocks, best.standingMs, best.awakeAfter, best.knockedMs, kRepeats);
  }
}

int main() {
  // Interleave the runs and keep each side's best, so a busy machine hurts both alike.
  Figures engine{1e9, 1e9, 1e9, 0, 1e9}, raw{1e9, 1e9, 0, 0, 0};
  for (int r = 0; r < kRepeats; ++r) {
    Figures e, w;
    if (r % 2 == 0) {  // each side goes first half of the time
      e = runEngine();
      w = runRaw();
    } else {
      w = runRaw();
      e = runEngine();
    }
    engine.ownAwakeMs = std::min(engine.ownAwakeMs, e.ownAwakeMs);
    engine.awakeMs = std::min(engine.awakeMs, e.awakeMs);
    engine.asleepMs = std::min(engine.asleepMs, e.asleepMs);
    engine.awakeBodies = e.awakeBodies;
    engine.removeMs = std::min(engine.removeMs, e.removeMs);
    raw.awakeMs = std::min(raw.awakeMs, w.awakeMs);
    raw.asleepMs = std::min(raw.asleepMs, w.asleepMs);
    raw.awakeBodies = w.awakeBodies;
  }
  printGameTowers();
  const double awakeRatio = engine.awakeMs / raw.awakeMs;
  const double asleepRatio = engine.asleepMs / raw.asleepMs;
  const eng::PhysicsSettings solver{
      {0, -9.81f, 0}, gameSolver().iterations, gameSolver().velocityIterations};
  std::printf(
      "1000-block tower at the game's solver settings (%d and %d: %d passes), ms per fixed "
      "step (best of %d)\n",
      solver.defaultSolverIterations, solver.defaultSolverVelocityIterations,
      eng::PhysicsWorld::bulletIterations(solver), kRepeats);
  std::printf(
      "awake (knocked over): engine %.3f ms, raw Bullet %.3f ms, ratio %.2f (awake bodies %d / "
      "%d)\n",
      engine.awakeMs, raw.awakeMs, awakeRatio, engine.awakeBodies, raw.awakeBodies);
  std::printf("settled (asleep):     engine %.3f ms, raw Bullet %.3f ms, ratio %.2f\n",
              engine.asleepMs, raw.asleepMs, asleepRatio);
  std::printf(
      "the engine's own time per awake step, outside Bullet's step: %.3f ms, %.1f %% of "
      "Bullet's step\n",
      engine.ownAwakeMs, 100.0 * engine.ownAwakeMs / (engine.awakeMs - engine.ownAwakeMs));
  std::printf("removing the tower at once (destroy and the next step): %.2f ms\n", engine.removeMs);
  std::printf("overhead ratio: %.2f\n", std::max(awakeRatio, asleepRatio));
  return 0;
}
