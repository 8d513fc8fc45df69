#include "game/boot/demo_scene.h"

#include <sstream>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/single_instance.h"
#include "engine/scene/engine.h"

namespace crumble {

namespace {

class DemoCounter : public eng::Behaviour<DemoCounter>, public eng::SingleInstance<DemoCounter> {
 public:
  int mSpawned = 0;
  int mDestroyed = 0;
};

/// Falls under a constant pull and removes itself below the floor.
class DemoBlock : public eng::Behaviour<DemoBlock> {
 public:
  float mVelocity = 0.0f;
  float mFloor = -5.0f;
  eng::Ref<eng::Object> mMarker;  // a child of the template: remapped to the clone's child

 protected:
  void update() override {
    const float dt = static_cast<float>(engine().time().deltaTime);
    mVelocity -= 9.81f * dt;
    eng::Vec3 p = transform().position();
    p.y += mVelocity * dt;
    transform().setPosition(p);
    if (p.y < mFloor) engine().destroy(&object());
  }
  void onDestroy() override {
    if (DemoCounter::mInstance) ++DemoCounter::mInstance->mDestroyed;
  }
};

class DemoSpawner : public eng::Behaviour<DemoSpawner> {
 public:
  eng::Ref<eng::Object> mTemplate;
  double mInterval = 0.5;

 protected:
  void start() override { spawnLater(); }

 private:
  void spawnLater() {
    invoke([this] {
      eng::Object* block = engine().instantiate(*mTemplate, &object());
      block->transform().setLocalPosition({eng::Random::range(-2.0f, 2.0f), 4.0f, 0.0f});
      block->setActive(true);
      if (DemoCounter::mInstance) ++DemoCounter::mInstance->mSpawned;
      spawnLater();
    }, mInterval);
  }
};

}  // namespace

void registerDemoScene(eng::Engine& engine) {
  engine.scenes().registerScene("Demo", [&engine](eng::Scene& scene) {
    eng::Object* root = engine.createObject("DemoRoot", nullptr, &scene);
    root->addComponent<DemoCounter>();
    eng::Object* tmpl = engine.createObject("Block", root);
    tmpl->setActive(false);
    auto* block = tmpl->addComponent<DemoBlock>();
    block->mMarker = engine.createObject("Marker", tmpl);
    eng::Object* spawner = engine.createObject("Spawner", root);
    spawner->addComponent<DemoSpawner>()->mTemplate = tmpl;
  });
}

DemoReport runDemo(eng::Engine& engine, int frames) {
  registerDemoScene(engine);
  engine.scenes().loadSceneAsync("Demo");
  eng::Preferences& prefs = engine.prefs();
  prefs.setInt("DemoRuns", prefs.getInt("DemoRuns") + 1);
  engine.run(frames, 1.0 / 60.0);
  DemoReport r;
  if (DemoCounter* c = DemoCounter::mInstance) {
    r.spawned = c->mSpawned;
    r.destroyed = c->mDestroyed;
  }
  r.alive = r.spawned - r.destroyed;
  r.frames = static_cast<int>(engine.time().frameCount);
  r.gameTime = engine.time().time;
  r.preferenceRuns = prefs.getInt("DemoRuns");
  return r;
}

std::string describe(const DemoReport& r) {
  std::ostringstream s;
  s << "demo: " << r.frames << " frames, " << r.gameTime << " s of game time; " << r.spawned
    << " blocks spawned, " << r.destroyed << " fell out, " << r.alive << " still falling; run #"
    << r.preferenceRuns << " in this data folder";
  return s.str();
}

}  // namespace crumble
