#include "game/boot/demo_scene.h"

#include <sstream>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/single_instance.h"
#include "engine/audio/audio.h"
#include "engine/scene/engine.h"
#include "game/boot/id_asset.h"
#include "game/save/config_manager.h"
#include "game/services/af_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/sound_bank.h"

namespace crumble {

namespace {

class DemoCounter : public eng::Behaviour<DemoCounter>, public eng::SingleInstance<DemoCounter> {
 public:
  int mSpawned = 0;
  int mDestroyed = 0;
  std::shared_ptr<SoundBank> mSounds;

 protected:
  void start() override {
    if (AFManager::mInstance) AFManager::mInstance->Tracking_RichEvent("qtbx_progress_ready");
    if (AudioManager::mInstance && mSounds) AudioManager::mInstance->PlayBGM(mSounds->music);
  }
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
      if (DemoCounter* counter = DemoCounter::mInstance) {
        ++counter->mSpawned;
        if (AudioManager::mInstance && counter->mSounds)
          AudioManager::mInstance->PlayCubeCollisionAudio(counter->mSounds->knock, block->transform().position(), 0.2f);
        if (AFManager::mInstance && counter->mSpawned % 4 == 0)
          AFManager::mInstance->Tracking_RichEvent("qtbx_progress_hit", "Stage", "1", "ItemType", "Normal");
      }
      spawnLater();
    }, mInterval);
  }
};

}  // namespace

void registerDemoScene(eng::Engine& engine) {
  engine.scenes().registerScene("Demo", [&engine](eng::Scene& scene) {
    // The services, as the boot scene sets them up.
    eng::Object* services = engine.createObject("Services", nullptr, &scene);
    services->addComponent<DataManager>();
    auto* config = services->addComponent<ConfigManager>();
    config->mCSVConverterList.emplace_back(services->addComponent<AccountConfig>());
    auto* af = services->addComponent<AFManager>();
    const std::string idText = engine.resources().loadText("id_asset.txt").value_or("");
    af->mIDAsset = std::make_shared<IDAsset>(ParseIDAsset(idText, "id_asset.txt"));
    auto* audio = services->addComponent<AudioManager>();
    eng::Object* voice = engine.createObject("AudioObject", services);
    auto* voiceSource = voice->addComponent<eng::AudioSource>();
    voice->addComponent<AudioObject>()->mAudioSource = voiceSource;
    voice->setActive(false);
    audio->mAudioList.emplace_back(voice->getComponent<AudioObject>());
    eng::Object* music = engine.createObject("Music", services);
    auto* bgm = music->addComponent<eng::AudioSource>();
    bgm->loop = true;
    bgm->volume = 0.5f;
    audio->mBGMAudio = bgm;

    eng::Object* root = engine.createObject("DemoRoot", nullptr, &scene);
    root->addComponent<DemoCounter>()->mSounds = std::make_shared<SoundBank>(SoundBank::Synthesize());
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
  if (auto* silent = dynamic_cast<eng::SilentAudioBackend*>(&eng::AudioSystem::of(engine).backend()))
    r.soundsPlayed = static_cast<int>(silent->played().size());
  return r;
}

std::string describe(const DemoReport& r) {
  std::ostringstream s;
  s << "demo: " << r.frames << " frames, " << r.gameTime << " s of game time; " << r.spawned
    << " blocks spawned, " << r.destroyed << " fell out, " << r.alive << " still falling; run #"
    << r.preferenceRuns << " in this data folder; " << r.soundsPlayed << " sounds played";
  return s.str();
}

}  // namespace crumble
