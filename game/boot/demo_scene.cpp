/*
 * Builds a playable demo scene entirely in code and drives it, by touch or by itself.
 * registerDemoScene stores a callback that creates services, level, cannon, tower and HUD when the
 * scene loads, then hands the references to a DemoDirector. The director aims and fires balls,
 * plays on its own until someone touches the scene, and updates the progress bar each frame.
 * startDemo registers before it loads, and reportDemo reads the director's counters, so frames
 * must run between the two; runDemo does all three in order.
 */
#include "game/boot/demo_scene.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/single_instance.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/render/trajectory_line.h"
#include "engine/scene/engine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "engine/ui/widgets.h"
#include "game/boot/id_asset.h"
#include "game/level/block_library.h"
#include "game/level/cube_triggers.h"
#include "game/level/level_config.h"
#include "game/level/tower_builder.h"
#include "game/save/config_manager.h"
#include "game/services/af_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/sound_bank.h"
#include "game/tools/visual_helpers.h"

namespace crumble {

// Only the first six characters count, so "FF8000AA" reads as FF8000 and gives about (1, 0.5, 0)
// with alpha 1. A leading # takes one of the six places and makes the text fail the check.
eng::Color HexColor(const std::string& text) {
  const std::string hex = text.substr(0, 6);
  const bool ok = hex.size() == 6 && std::all_of(hex.begin(), hex.end(), [](char c) {
                    // The cast matters: isxdigit has undefined behaviour for a negative char other
                    // than EOF.
                    return std::isxdigit(static_cast<unsigned char>(c));
                  });
  const unsigned long v = ok ? std::strtoul(hex.c_str(), nullptr, 16) : 0;
  if (!ok) {
    eng::Log::error("colour \"" + text + "\" is not six hexadecimal digits; using magenta");
    return {1, 0, 1, 1};
  }
  return {((v >> 16) & 0xff) / 255.0f, ((v >> 8) & 0xff) / 255.0f, (v & 0xff) / 255.0f, 1.0f};
}

namespace {

// Runs the demo: turns touches or timers into shots, squeezes the barrel and feeds the HUD. Its
// references are filled in by registerDemoScene and most are tested before use, so a scene may
// leave out parts such as the hint or the bar.
class DemoDirector : public eng::Behaviour<DemoDirector>, public eng::SingleInstance<DemoDirector> {
 public:
  // Balls fired so far, by the player and by the autoplay alike.
  int mSpawned = 0;
  // The tower's child count when start() runs; the progress share is measured against it.
  int mTowerBlocks = 0;
  std::shared_ptr<SoundBank> mSounds;
  eng::Ref<eng::Object> mTower;
  eng::Ref<eng::Object> mBallTemplate;
  eng::Ref<eng::Image> mProgress;
  eng::Ref<eng::Text> mStatus;
  eng::Ref<eng::SkinnedMeshRenderer> mBarrel;
  eng::Ref<eng::Object> mCannon;
  // Block positions recorded by start(), in the tower's child order.
  std::vector<eng::Vec3> mStart;
  eng::Ref<eng::TrajectoryLine> mLine;
  eng::Ref<eng::Object> mHint;
  // Weight of the barrel's blend shape 0, held between 0 and 60. update() adds 3 a frame while
  // charging, so it is full after 20 frames, and takes off 5 a frame afterwards, so it is back at
  // 0 after 12. The steps are per frame, not per second.
  float mBlend = 0.0f;
  // Set by a touch or by the autoplay's timer; it affects only the barrel squeeze.
  bool mCharging = false;
  // True only for a drag that began off the UI; aim() ignores the touch while it is false.
  bool mAiming = false;
  bool mPlayerInControl = false;  // the autoplay stops once someone drags
  // Keeps its last value when the touch ray finds neither a collider nor the ground plane.
  eng::Vec3 mAimPoint{0.0f};

  int BlocksDown() const {
    int down = 0;
    eng::Object* tower = mTower.get();
    if (!tower) return 0;
    // Blocks that are no longer children of the tower count as down: 30 at the start and 26 left
    // gives 4.
    down = mTowerBlocks - tower->childCount();  // removed by the kill volume
    for (int i = 0; i < tower->childCount() && i < static_cast<int>(mStart.size()); ++i)
      down += glm::length(tower->child(i)->transform().position() -
                          mStart[static_cast<size_t>(i)]) > 0.5f;
    return down;
  }

 protected:
  void start() override {
    if (AFManager::mInstance) AFManager::mInstance->Tracking_RichEvent("qtbx_progress_ready");
    if (AudioManager::mInstance && mSounds) AudioManager::mInstance->PlayBGM(mSounds->music);
    // The count and positions taken here are the baseline for BlocksDown(), so the tower must
    // already be built when start() runs.
    if (eng::Object* tower = mTower.get()) {
      mTowerBlocks = tower->childCount();
      for (int i = 0; i < tower->childCount(); ++i)
        mStart.push_back(tower->child(i)->transform().position());
    }
    fireLater(1.5);
  }
  void update() override {
    aim();
    // The barrel squeezes while the shot charges and springs back after it.
    mBlend = mCharging ? std::min(60.0f, mBlend + 3.0f) : std::max(0.0f, mBlend - 5.0f);
    if (eng::SkinnedMeshRenderer* barrel = mBarrel.get()) barrel->setBlendShapeWeight(0, mBlend);
    // The test avoids a division by zero when the tower is missing or has no blocks.
    const float share = mTowerBlocks > 0
                            ? static_cast<float>(BlocksDown()) / static_cast<float>(mTowerBlocks)
                            : 0.0f;
    // The bar is full at a share of 0.6, the default mDestroyRate of BattleController. With 9 of
    // 30 blocks down the share is 0.3 and the bar is half full.
    if (eng::Image* bar = mProgress.get()) bar->fillAmount = std::min(1.0f, share / 0.6f);
    if (eng::Text* status = mStatus.get()) status->text = std::to_string(mSpawned) + " SHOTS";
  }

 private:
  static constexpr eng::Vec3 kMuzzle{0.0f, 1.4f, -5.5f};
  // Every shot takes this long whatever the distance, so far targets get faster balls. LobTo and
  // the preview line both depend on it.
  static constexpr float kFlightTime = 0.8f;

  /// The velocity that carries a ball from the muzzle to `target` in kFlightTime.
  static eng::Vec3 LobTo(const eng::Vec3& target) {
    // Average velocity over the flight. For a target at (0, 2, 0) the difference (0, 0.6, 5.5)
    // over 0.8 s gives (0, 0.75, 6.875).
    eng::Vec3 v = (target - kMuzzle) / kFlightTime;
    // Makes up for the fall during the flight: half of 9.81 times 0.8 adds 3.924, so the 0.75
    // above becomes 4.674. The ball meets the target only if the physics world's gravity is also
    // 9.81.
    v.y += 0.5f * 9.81f * kFlightTime;
    return v;
  }

  void TurnCannon(const eng::Vec3& target) {
    if (eng::Object* cannon = mCannon.get()) {
      eng::Vec3 dir = target - cannon->transform().position();
      // Dropping the height leaves a turn about the vertical axis only, so the cannon never tips
      // toward a high block.
      dir.y = 0.0f;
      // A target straight above or below the cannon leaves no horizontal direction to look along,
      // so the old rotation stays.
      if (glm::length(dir) > 1e-3f) cannon->transform().setRotation(eng::lookRotation(dir));
    }
  }

  void Fire(const eng::Vec3& target) {
    eng::Object* tmpl = mBallTemplate.get();
    // Without a template nothing is fired and the shot is not counted.
    if (!tmpl) return;
    TurnCannon(target);
    eng::Object* ball = engine().instantiate(*tmpl);
    // The copy is moved to the muzzle before it is activated, so it does not enter play at the
    // template's position. Its velocity comes last, and the template must carry a Rigidbody
    // because the result of getComponent is used directly.
    ball->transform().setPosition(kMuzzle);
    ball->setActive(true);
    ball->getComponent<eng::Rigidbody>()->setVelocity(LobTo(target));
    ++mSpawned;
    if (AudioManager::mInstance && mSounds)
      AudioManager::mInstance->PlayAudio(mSounds->shot, kMuzzle, 0.4f);
    if (AFManager::mInstance)
      AFManager::mInstance->Tracking_RichEvent("qtbx_progress_hit", "Stage", "1", "ItemType",
                                               "Normal");
  }

  /// One finger drags the aim (the preview follows), lifting it fires.
  void aim() {
    // Only the first touch is read; further fingers have no effect on the aim.
    const eng::Input& input = engine().input();
    if (input.touchCount() == 0) return;
    const eng::Touch& touch = input.touch(0);
    if (touch.phase == eng::TouchPhase::Began) {
      // A touch that starts on the UI leaves mAiming false, so the rest of that drag is ignored
      // too, even if it slides off the UI.
      if (eng::EventSystem::of(engine()).isPointerOverGameObject(touch.fingerId)) return;
      mAiming = true;
      mCharging = true;
      mPlayerInControl = true;
      if (eng::Object* hint = mHint.get()) hint->setActive(false);
    }
    if (!mAiming) return;
    eng::Camera* camera = eng::Camera::main(engine());
    if (!camera) return;
    const eng::Ray ray = camera->screenPointToRay(touch.position);
    eng::RaycastHit hit;
    // The nearest collider within 100 units gives the aim point, so dragging over the tower aims
    // at the block under the finger.
    if (eng::PhysicsWorld::of(engine()).raycast(ray.origin, ray.direction, hit, 100.0f)) {
      mAimPoint = hit.point;
    } else if (ray.direction.y < -1e-3f) {
      // Solves for height 0 along the ray: from a height of 10 with a direction y of -0.5, the
      // distance is 20. The test above keeps out level and rising rays, which would divide by
      // almost zero or give a point behind the camera.
      mAimPoint = ray.point(-ray.origin.y / ray.direction.y);  // the ground plane
    }
    TurnCannon(mAimPoint);
    // Both endings clear the aim and the preview line, but only a lifted finger fires; a touch
    // cancelled by the system is dropped without a shot.
    if (touch.phase == eng::TouchPhase::Ended || touch.phase == eng::TouchPhase::Canceled) {
      mAiming = false;
      mCharging = false;
      if (eng::TrajectoryLine* line = mLine.get()) line->removeLine();
      if (touch.phase == eng::TouchPhase::Ended) Fire(mAimPoint);
      return;
    }
    if (eng::TrajectoryLine* line = mLine.get()) {
      std::vector<eng::Vec3> points;
      const eng::Vec3 v = LobTo(mAimPoint);
      // Twenty points from 0.04 s to 0.8 s along the path the ball will take. At the last one the
      // fall cancels the extra upward speed from LobTo, so the line ends on the aim point.
      // Starting at 1 leaves out the muzzle itself.
      for (int i = 1; i <= 20; ++i) {
        const float t = kFlightTime * static_cast<float>(i) / 20.0f;
        points.push_back(kMuzzle + v * t + eng::Vec3(0.0f, -0.5f * 9.81f * t * t, 0.0f));
      }
      line->drawLine(points);
    }
  }

  // Queues one autoplay shot, whose callback queues the next, so the chain lasts until a player
  // takes over.
  void fireLater(double seconds) {
    // Charging starts 0.6 s before the shot, at 0.9 s for a delay of 1.5; at 60 frames a second
    // that is 36 frames, enough for the 20 the squeeze needs. The condition keeps a player's own
    // charge and starts none once a player is in control. The max stops a short delay from going
    // negative.
    invoke([this] { mCharging = mCharging || !mPlayerInControl; }, std::max(0.0, seconds - 0.6));
    invoke(
        [this] {
          if (mPlayerInControl) return;  // someone is playing: no more autoplay
          // Reached only in autoplay: the early return above leaves mCharging alone because it
          // then belongs to the player's drag.
          mCharging = false;
          eng::Object* tower = mTower.get();
          // An empty tower gives no block to pick, so this turn passes without a shot while the
          // timer below still carries on.
          if (tower && tower->childCount() > 0)
            Fire(tower->child(eng::Random::range(0, tower->childCount()))->transform().position());
          fireLater(2.5);
        },
        seconds);
  }
};

/// Knocks when a block is hit, through the audio service's cool-down.
class KnockSound : public eng::Behaviour<KnockSound> {
 public:
  void onCollisionEnter(const eng::Collision& c) override {
    // Slow contacts, such as blocks settling or leaning on each other, stay silent; only impacts
    // of 1.5 units a second or more knock.
    if (glm::length(c.relativeVelocity) < 1.5f) return;
    DemoDirector* d = DemoDirector::mInstance;
    if (AudioManager::mInstance && d && d->mSounds)
      AudioManager::mInstance->PlayCubeCollisionAudio(d->mSounds->knock, transform().position(),
                                                      0.2f);
  }
};

/// A cannon from primitives: a base, two wheels and a barrel whose blend
/// shape 0 squeezes it (short and fat) while it charges.
eng::Object* buildCannon(eng::Engine& engine, eng::Scene& scene, const std::string& name,
                         eng::Color body, eng::Color trim) {
  eng::Object* cannon = engine.createObject(name, nullptr, &scene);
  eng::Object* base = engine.createObject("Base", cannon);
  base->transform().setLocalPosition({0, 0.3f, 0});
  base->transform().setLocalScale({1.2f, 0.6f, 1.4f});
  eng::addPrimitiveRenderer(*base, eng::PrimitiveType::Cube, trim);
  for (float side : {-0.7f, 0.7f}) {
    eng::Object* wheel = engine.createObject("Wheel", cannon);
    wheel->transform().setLocalPosition({side, 0.35f, 0});
    // A quarter turn about z lays the cylinder's axis along x, so the wheel stands upright beside
    // the base.
    wheel->transform().setLocalEulerAngles({0, 0, 90});
    wheel->transform().setLocalScale({0.8f, 0.12f, 0.8f});
    eng::addPrimitiveRenderer(*wheel, eng::PrimitiveType::Cylinder, {0.2f, 0.2f, 0.25f, 1});
  }
  // registerDemoScene finds this child by the name "Barrel" to give the director its renderer, so
  // the two names must change together.
  eng::Object* barrel = engine.createObject("Barrel", cannon);
  barrel->transform().setLocalPosition({0, 0.85f, 0.3f});
  barrel->transform().setLocalEulerAngles({80, 0, 0});  // along +z, tilted up a little
  barrel->transform().setLocalScale({0.55f, 0.6f, 0.55f});
  // A copy, so that the blend shape is not added to the plain cylinder that the wheels and the
  // muzzle also use.
  auto mesh = std::make_shared<eng::Mesh>(*eng::primitiveMesh(eng::PrimitiveType::Cylinder));
  eng::BlendShape squeeze{"Squeeze", {}};
  // One offset per vertex, in the mesh's order: at full weight the barrel is 35% wider and 30%
  // shorter. The vertex (0.5, 1, 0) gets the offset (0.175, -0.3, 0).
  for (const eng::Vec3& p : mesh->positions)
    squeeze.deltaPositions.emplace_back(p.x * 0.35f, -p.y * 0.3f, p.z * 0.35f);
  mesh->blendShapes.push_back(squeeze);
  auto* r = barrel->addComponent<eng::SkinnedMeshRenderer>();
  r->mesh = mesh;
  r->material().color = body;
  // As a child of the barrel, the ring takes over its tilt and scale, so its own numbers are
  // relative to the barrel.
  eng::Object* muzzle = engine.createObject("Muzzle", barrel);
  muzzle->transform().setLocalPosition({0, 1.0f, 0});
  muzzle->transform().setLocalScale({1.25f, 0.15f, 1.25f});
  eng::addPrimitiveRenderer(*muzzle, eng::PrimitiveType::Cylinder, trim);
  return cannon;
}

eng::RectTransform* rect(eng::Object& o, eng::Vec2 anchor, eng::Vec2 pos, eng::Vec2 size) {
  auto* r = o.addComponent<eng::RectTransform>();
  // With both anchors on one point the rectangle does not stretch with its parent, and sizeDelta
  // is its actual size. The badge, anchored at (0.5, 1) with offset (0, -150), hangs 150 units
  // below the middle of the top edge.
  r->anchorMin = r->anchorMax = anchor;
  r->anchoredPosition = pos;
  r->sizeDelta = size;
  return r;
}

// Creates the save, configuration, tracking and audio components on one object. DemoDirector and
// KnockSound reach the tracking and audio ones through mInstance and test it first, so without
// them the demo still runs, but silent and untracked.
void buildServices(eng::Engine& engine, eng::Scene& scene) {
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
  // Fully spatial, so a sound played through this voice is heard from its place in the scene; the
  // music source below is left without this setting.
  voiceSource->spatialBlend = 1.0f;
  voice->addComponent<AudioObject>()->mAudioSource = voiceSource;
  voice->setActive(false);
  audio->mAudioList.emplace_back(voice->getComponent<AudioObject>());
  eng::Object* music = engine.createObject("Music", services);
  auto* bgm = music->addComponent<eng::AudioSource>();
  bgm->loop = true;
  bgm->volume = 0.5f;
  audio->mBGMAudio = bgm;
}

}  // namespace

// The callback runs later, when the scene is loaded, and holds the engine by reference, so the
// engine must outlive the registration. Inside it the order matters: the level row supplies
// colours and tower name, the templates must exist before the tower is built, and the tower before
// the director that counts it.
void registerDemoScene(eng::Engine& engine, int level) {
  engine.scenes().registerScene("Demo", [&engine, level](eng::Scene& scene) {
    // The level row: tower and colours (row 1 is the gift tower on pink).
    Levels row;
    // These values stay in force when the level table yields no rows.
    row.mTowerName = "Gift";
    row.mBackgroundColor = kDemoBackground;
    row.mGroundColor = kDemoGround;
    {
      eng::Object* table = engine.createObject("LevelTable", nullptr, &scene);
      auto* config = table->addComponent<LevelConfig>();
      config->mLevelConfig = {"levels.txt",
                              engine.resources().loadText("levels/levels.txt").value_or("")};
      config->ReadConfig();
      // Level n takes row n - 1 and wraps past the end: with 24 rows, level 25 gives 24 % 24 = 0,
      // the first row again. Levels below 1 also take the first row. The test for an empty table
      // also prevents a remainder by zero.
      if (!config->mLevels.empty())
        row =
            *config->mLevels[static_cast<size_t>(std::max(0, level - 1)) % config->mLevels.size()];
    }
    auto sounds = std::make_shared<SoundBank>(SoundBank::Synthesize());
    buildServices(engine, scene);
    auto& sprites = eng::SpriteRegistry::of(engine);
    sprites.add(eng::makeRoundedRect("Panel", 128, 128, 40));
    sprites.add(eng::makeCircle("Disc", 64));

    // Background: a full-screen image behind the 3D view.
    eng::Object* back = engine.createObject("BackgroundCanvas", nullptr, &scene);
    back->addComponent<eng::Canvas>()->sortingOrder = -1;
    back->addComponent<eng::RectTransform>()->stretch();
    eng::Object* bg = engine.createObject("Background", back);
    bg->addComponent<eng::RectTransform>()->stretch();
    auto* bgImage = bg->addComponent<eng::Image>();
    bgImage->color = HexColor(row.mBackgroundColor);
    // The image covers the whole screen; as a raycast target it would lie under every touch, and
    // aim() would drop them all as touches on the UI.
    bgImage->raycastTarget = false;

    eng::Object* cam = engine.createObject("Main Camera", nullptr, &scene);
    // The tag tells this camera from the preview camera when aim() asks for the main one.
    cam->tag = "MainCamera";
    cam->transform().setPosition(kDemoCameraPosition);
    cam->transform().lookAt(kDemoCameraTarget);
    auto* camera = cam->addComponent<eng::Camera>();
    camera->fieldOfView = kDemoFieldOfView;
    cam->addComponent<eng::AudioListener>();

    eng::Object* ground = engine.createObject("Ground", nullptr, &scene);
    // One unit thick and centred at -0.5, so its top lies at height 0, the plane aim() falls back
    // to when its ray hits nothing.
    ground->transform().setPosition({0, -0.5f, 0});
    ground->transform().setLocalScale({12, 1, 12});
    auto* groundRenderer =
        eng::addPrimitiveRenderer(*ground, eng::PrimitiveType::Cube, HexColor(row.mGroundColor));
    groundRenderer->receiveShadows = true;
    groundRenderer->castShadows = false;
    ground->addComponent<eng::BoxCollider>();

    eng::Object* kill = engine.createObject("KillVolume", nullptr, &scene);
    kill->setLayer(2);
    kill->transform().setPosition({0, -12, 0});
    auto* killBox = kill->addComponent<eng::BoxCollider>();
    // Spans heights -14 to -10 and reaches far past the 12-unit ground, so blocks knocked over the
    // edge fall into it. As a trigger it reports them without stopping them.
    killBox->size = {200, 4, 200};
    killBox->isTrigger = true;
    kill->addComponent<DestroyTrigger>();

    eng::Object* templates = engine.createObject("Templates", nullptr, &scene);
    auto* builder = templates->addComponent<TowerBuilder>();
    for (eng::Object* t : CreateBlockTemplates(engine, *templates)) {
      // Added to the templates before BuildTower runs, so that the blocks made from them carry the
      // sound as well.
      t->addComponent<KnockSound>();
      builder->mTemplates.emplace_back(t);
    }
    eng::Object* ballTemplate = engine.createObject("Ball", templates);
    // Stays inactive because it only serves as the pattern that Fire() copies; each copy is
    // activated on its own.
    ballTemplate->setActive(false);
    ballTemplate->tag = "Bullet";
    ballTemplate->transform().setLocalScale(eng::Vec3(0.5f));
    eng::addPrimitiveRenderer(*ballTemplate, eng::PrimitiveType::Sphere, {0.2f, 0.22f, 0.3f, 1});
    ballTemplate->addComponent<eng::SphereCollider>();
    ballTemplate->addComponent<eng::Rigidbody>()->setMass(4.0f);
    ballTemplate->addComponent<DrawShpere>()->mRadius = 0.5f;  // shown with --debug

    eng::Object* cannon =
        buildCannon(engine, scene, "Cannon", {0.25f, 0.45f, 0.9f, 1}, {0.95f, 0.8f, 0.25f, 1});
    // The director's kMuzzle is a fixed world position one unit in front of this point; moving the
    // cannon means changing kMuzzle too.
    cannon->transform().setPosition({0, 0, -6.5f});

    // A turning copy of the cannon far away, seen through an off-screen camera
    // and shown in a corner of the HUD.
    eng::Object* model = buildCannon(engine, scene, "PreviewCannon", {0.25f, 0.45f, 0.9f, 1},
                                     {0.95f, 0.8f, 0.25f, 1});
    // Far outside the play area, so the main view and the shots do not meet it. The preview camera
    // below stands 3.5 units in front of it and must move along with it.
    model->transform().setPosition({200, 0, 200});
    auto* spin = model->addComponent<RotateObject>();
    spin->RotateRightWithSpeed(45.0f);
    eng::Object* previewCam = engine.createObject("PreviewCamera", nullptr, &scene);
    previewCam->transform().setPosition({200, 2.2f, 196.5f});
    previewCam->transform().lookAt({200, 0.6f, 200});
    auto* preview = previewCam->addComponent<eng::Camera>();
    preview->fieldOfView = 40.0f;
    preview->backgroundColor = {0.97f, 0.93f, 0.85f, 1.0f};
    // The camera draws into this texture, and the HUD's Preview image shows the same one, so the
    // two share ownership.
    preview->targetTexture = std::make_shared<eng::RenderTexture>();
    preview->targetTexture->name = "CannonPreview";

    eng::Object* tower = engine.createObject("Tower", nullptr, &scene);
    const std::string towerFile = "towers/" + row.mTowerName + ".tower";
    const auto towerText = engine.resources().loadText(towerFile);
    // A missing file is logged but does not stop the scene: the builder gets empty text, and if no
    // blocks result the director's progress stays at 0.
    if (!towerText)
      eng::Log::error("level " + std::to_string(level) + ": no tower file " + towerFile);
    builder->BuildTower({row.mTowerName + ".tower", towerText.value_or("")}, tower->transform());

    // HUD: a badge at the top with the title, a progress bar, and the shot count.
    eng::Object* hud = engine.createObject("HUD", nullptr, &scene);
    hud->addComponent<eng::Canvas>();
    hud->addComponent<eng::RectTransform>()->stretch();
    eng::Object* badge = engine.createObject("Badge", hud);
    rect(*badge, {0.5f, 1.0f}, {0, -150}, {560, 170});
    auto* badgeImage = badge->addComponent<eng::Image>();
    badgeImage->sprite = sprites.find("Panel");
    badgeImage->color = {1.0f, 1.0f, 1.0f, 0.92f};
    eng::Object* title = engine.createObject("Title", badge);
    title->addComponent<eng::RectTransform>()->stretch();
    auto* titleText = title->addComponent<eng::Text>();
    // Shows the number asked for, not the row used: with 24 rows, level 25 reads "LEVEL 25" over
    // the first row's tower. Levels below 1 read as 1, in line with the row choice.
    titleText->text = "LEVEL " + std::to_string(std::max(1, level));
    titleText->fontSize = 84;
    titleText->color = {0.95f, 0.45f, 0.35f, 1};
    titleText->outline = false;
    eng::Object* barBack = engine.createObject("ProgressBack", hud);
    rect(*barBack, {0.5f, 1.0f}, {0, -290}, {600, 40});
    barBack->addComponent<eng::Image>()->color = {0.25f, 0.22f, 0.3f, 0.5f};
    eng::Object* bar = engine.createObject("Progress", barBack);
    bar->addComponent<eng::RectTransform>()->stretch();
    auto* barImage = bar->addComponent<eng::Image>();
    barImage->type = eng::ImageType::Filled;
    // Starts empty; the director raises it every frame through mProgress.
    barImage->fillAmount = 0.0f;
    barImage->color = {0.35f, 0.85f, 0.45f, 1};
    eng::Object* status = engine.createObject("Shots", hud);
    rect(*status, {0.5f, 0.0f}, {0, 140}, {800, 100});
    auto* statusText = status->addComponent<eng::Text>();
    statusText->fontSize = 64;
    eng::Object* hint = engine.createObject("Hint", hud);
    rect(*hint, {0.5f, 0.0f}, {0, 260}, {1000, 80});
    auto* hintText = hint->addComponent<eng::Text>();
    hintText->text = "DRAG TO AIM, LIFT TO FIRE";
    hintText->fontSize = 44;
    hintText->color = {1, 1, 1, 0.85f};

    eng::Object* window = engine.createObject("Preview", hud);
    rect(*window, {1.0f, 0.0f}, {-150, 560}, {220, 220});
    window->addComponent<eng::Image>()->renderTexture = preview->targetTexture;

    eng::Object* director = engine.createObject("Director", nullptr, &scene);
    auto* shot = director->addComponent<TakeScreenShot>();
    shot->mTakeKey = eng::key::F12;  // F12: a screenshot at twice the window's resolution
    shot->mSize = 2;
    // The director's start() reads mSounds and mTower, so both have to be set before it runs.
    auto* d = director->addComponent<DemoDirector>();
    d->mSounds = sounds;
    d->mTower = tower;
    d->mBallTemplate = ballTemplate;
    d->mProgress = barImage;
    d->mStatus = statusText;
    d->mCannon = cannon;
    d->mHint = hint;
    eng::Object* lineObject = engine.createObject("AimLine", director);
    auto* line = lineObject->addComponent<eng::TrajectoryLine>();
    line->lineWidth = 0.3f;
    line->startColor = {1, 1, 1, 0.95f};
    line->endColor = {1, 1, 1, 0.25f};
    d->mLine = line;
    // The search starts at the playing cannon because the preview copy has a child named Barrel as
    // well, and only this one should squeeze.
    d->mBarrel =
        cannon->transform().find("Barrel")->object().getComponent<eng::SkinnedMeshRenderer>();
  });
}

// Registration comes first because the load looks the scene up by name. The load is asynchronous,
// so the director may not exist yet on return. The run counter goes up once per call and is kept
// in the preferences.
void startDemo(eng::Engine& engine, int level) {
  registerDemoScene(engine, level);
  engine.scenes().loadSceneAsync("Demo");
  eng::Preferences& prefs = engine.prefs();
  prefs.setInt("DemoRuns", prefs.getInt("DemoRuns") + 1);
}

// Can be called at any time: before the scene has loaded there is no director, and the shot and
// block fields keep their defaults.
DemoReport reportDemo(eng::Engine& engine) {
  DemoReport r;
  if (DemoDirector* d = DemoDirector::mInstance) {
    r.spawned = d->mSpawned;
    r.towerBlocks = d->mTowerBlocks;
    r.blocksDown = d->BlocksDown();
  }
  r.frames = static_cast<int>(engine.time().frameCount);
  r.gameTime = engine.time().time;
  r.preferenceRuns = engine.prefs().getInt("DemoRuns");
  // Played sounds are counted only with the silent backend, which keeps a list of them; with
  // another backend the cast gives null and the field stays at its default.
  if (auto* silent =
          dynamic_cast<eng::SilentAudioBackend*>(&eng::AudioSystem::of(engine).backend()))
    r.soundsPlayed = static_cast<int>(silent->played().size());
  return r;
}

// Steps of a fixed 1/60 s make the game time depend on the frame count alone: 600 frames are 10 s.
// The first autoplay shot comes 1.5 s after the director starts, so a run of fewer than about 90
// frames reports no balls.
DemoReport runDemo(eng::Engine& engine, int frames) {
  startDemo(engine);
  engine.run(frames, 1.0 / 60.0);
  return reportDemo(engine);
}

std::string describe(const DemoReport& r) {
  std::ostringstream s;
  s << "demo: " << r.frames << " frames, " << r.gameTime << " s of game time; " << r.spawned
    << " balls fired at a " << r.towerBlocks << "-block tower, " << r.blocksDown
    << " blocks down; run #" << r.preferenceRuns << " in this data folder";
  // Left out at zero, which is also what a report from a backend without a sound list normally
  // holds.
  if (r.soundsPlayed > 0) s << "; " << r.soundsPlayed << " sounds played";
  return s.str();
}

}  // namespace crumble
