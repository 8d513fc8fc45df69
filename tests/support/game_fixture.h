// The whole game in a headless engine: the scenes registered as the app
// registers them, the first scene loaded, frames of 1/60 s, and touches fed
// through the engine's input as the window feeds them (positions in pixels
// of a 1080 x 1920 screen, origin at the bottom left).
#pragma once

#include <string>

#include "engine/render/camera.h"
#include "game/battle/battle_controller.h"
#include "game/boot/game_scenes.h"
#include "game/boot/main_ui.h"
#include "game/level/game_controller.h"
#include "game/level/tower_setting.h"
#include "game/services/platform_services.h"
#include "game/shooting/player_controller.h"
#include "game/shooting/projectiles.h"
#include "tests/support/engine_fixture.h"

namespace testing_support {

class GameTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    bootGame();
  }
  /// Quits the game and starts it again on the same data folder.
  void restartGame() {
    engine.reset();
    eng::SingleInstanceRegistry::resetAll();
    engine = std::make_unique<eng::Engine>(eng::EngineConfig{folder, {}});
    bootGame();
  }
  void bootGame() {
    crumble::PlatformServices::reset();
    auto sdk = std::make_unique<crumble::RecordingAttributionSdk>();
    analytics = sdk.get();
    crumble::PlatformServices::get().attribution = std::move(sdk);
    installAds();
    crumble::BattleController::sStartLevelId.reset();
    engine->input().setScreenSize({1080, 1920});
    crumble::RegisterGameScenes(*engine);
    engine->scenes().loadScene(crumble::kFirstScene);
  }
  void TearDown() override {
    engine.reset();
    crumble::PlatformServices::reset();
    EngineTest::TearDown();
  }
  /// The ad SDK the game starts with: the scripted one, unless a fixture says otherwise.
  virtual void installAds() {
    auto scripted = std::make_unique<crumble::ScriptedAdSdk>();
    ads = scripted.get();
    crumble::PlatformServices::get().ads = std::move(scripted);
  }
  void frames(int n) { engine->run(n, 1.0 / 60.0); }
  /// Runs frames until the level's tower is shown and the cannon may fire (at most `limit`).
  bool untilReady(int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      auto* p = crumble::PlayerController::mInstance.get();
      auto* b = crumble::BattleController::mInstance.get();
      auto* g = crumble::GameController::mInstance.get();
      // A tower placed during the last frame has not collected its blocks
      // yet, and the old tower's permission to shoot still stands until its
      // set-up runs: wait for the set-up too.
      const bool towerSet = g && g->mCurrentTower && !g->mCurrentTower->mCubesRigidbody.empty();
      if (p && p->mCanShoot && !p->mIsPause && b && !b->mIsPause && towerSet) return true;
      frames(1);
    }
    return false;
  }
  /// The screen point that the aim (one fifth of the width to the left of the finger) takes for
  /// `world`.
  eng::Vec2 fingerFor(const eng::Vec3& world) const {
    eng::Camera* cam = crumble::PlayerController::mInstance->mCamera.get();
    const eng::Vec3 s = cam->worldToScreenPoint(world);
    return {crumble::FingerScreenX(s.x, engine->input().screenSize().x), s.y};
  }
  /// A drag of `steps` frames ending with the aim on `world`, then the release.
  void dragAndRelease(const eng::Vec3& world, int steps = 6) {
    const eng::Vec2 end = fingerFor(world);
    const eng::Vec2 start = end + eng::Vec2(0, -200);
    engine->input().pressFinger(0, start);
    frames(1);
    for (int i = 1; i <= steps; ++i) {
      engine->input().moveFinger(0, start + (end - start) * (static_cast<float>(i) / steps));
      frames(1);
    }
    engine->input().releaseFinger(0, end);
    frames(1);
  }
  int eventCount(const std::string& name) const {
    int n = 0;
    for (const auto& e : analytics->events) n += e.name == name;
    return n;
  }
  crumble::RecordingAttributionSdk* analytics = nullptr;
  /// The ad SDK: nothing is ready until a test says so, and it is not
  /// initialised until a test fires the report.
  crumble::ScriptedAdSdk* ads = nullptr;
};

}  // namespace testing_support
