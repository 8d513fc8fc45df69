/*
 * Registers a builder for each scene of the game and holds the builders of the first two. The
 * start scene makes the services and the StartUp object; the loading scene draws its screen in
 * code and hands the pieces to LoadingUI. EnsureServices looks for its root by name in the
 * persistent scene and, when there is none, adds the components with awakes suspended, fills in
 * their fields and then lets them wake. Tuning is applied to the fields' defaults along the way.
 */
#include "game/boot/game_scenes.h"

#include "engine/audio/audio.h"
#include "engine/render/camera.h"
#include "engine/scene/engine.h"
#include "engine/ui/sprites.h"
#include "game/boot/donot_destory.h"
#include "game/boot/hud_scene.h"
#include "game/boot/id_asset.h"
#include "game/boot/notice.h"
#include "game/boot/start_up.h"
#include "game/boot/tuning.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
#include "game/level/level_scene.h"
#include "game/save/config_manager.h"
#include "game/services/ad_manager.h"
#include "game/services/af_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/game_sounds.h"
#include "game/services/vibrate.h"
#include "game/skins/skin_content.h"
#include "game/tools/visual_helpers.h"
#include "game/tools/workshop.h"

namespace crumble {

namespace {

constexpr const char* kServicesName = "Services";

void buildStart(eng::Engine& engine) {
  // The services are made first, so they exist by the time StartUp is added.
  EnsureServices(engine);
  engine.createObject("StartUp")->addComponent<StartUp>();
}

void buildLoadGame(eng::Engine& engine) {
  art::RegisterSprites(engine);
  eng::Object* camera = engine.createObject("LoadingCamera");
  auto* cam = camera->addComponent<eng::Camera>();
  cam->backgroundColor = {0.99f, 0.93f, 0.86f, 1};
  eng::Object* screen = ui::Canvas(engine, "LoadingUI", 20);
  auto* loading = screen->addComponent<LoadingUI>();
  loading->mLoadingCamera = cam;
  // Set before the version label below, which reads mVersion through this field.
  loading->mIDAsset = LoadIDAsset(engine);
  eng::Object* bg = ui::Fill(engine, screen, "Background");
  loading->mLoadingBG = ui::AddImage(engine, *bg, "", {0.99f, 0.93f, 0.86f, 1});
  loading->mLoadingBG->raycastTarget = true;
  eng::Object* root = ui::Fill(engine, screen, "LoadingRoot");
  loading->mLoadingRoot = root;
  // Three toy blocks stacked above the name.
  const eng::Color blocks[] = {
      {0.90f, 0.26f, 0.26f, 1}, {0.98f, 0.82f, 0.20f, 1}, {0.26f, 0.52f, 0.95f, 1}};
  // Each block is 170 wide. Centres at -95 and 95 leave a gap of 20 between the lower two, and the
  // third, 180 higher, sits 10 above them, centred over the gap.
  const eng::Vec2 at[] = {{-95, 1120}, {95, 1120}, {0, 1300}};
  for (int i = 0; i < 3; ++i)
    ui::AddImage(engine, *ui::Node(engine, root, "Block", {0.5f, 0}, at[i], {170, 170}),
                 art::kPanel, blocks[i]);
  ui::AddText(*ui::Node(engine, root, "Title", {0.5f, 0}, {0, 920}, {900, 200}), "CRUMBLE", 150,
              {0.96f, 0.45f, 0.38f, 1});
  eng::Object* bar = ui::Node(engine, root, "Bar", {0.5f, 0}, {0, 560}, {700, 60});
  ui::AddImage(engine, *bar, art::kPanel, {0.2f, 0.16f, 0.3f, 0.25f});
  // The fill is 16 smaller than the bar each way (684 by 44 in 700 by 60), which leaves an even
  // rim of 8 around it.
  eng::Object* fill = ui::Node(engine, bar, "Fill", {0.5f, 0.5f}, {0, 0}, {684, 44});
  loading->mLoadingProgress = ui::AddImage(engine, *fill, art::kPanel, {0.36f, 0.86f, 0.48f, 1});
  // A Filled image shows the part given by fillAmount, so progress moves that number and the node
  // keeps its size.
  loading->mLoadingProgress->type = eng::ImageType::Filled;
  loading->mLoadingProgress->fillAmount = 0.0f;
  eng::Text* version =
      ui::AddText(*ui::Node(engine, root, "Version", {0.5f, 0}, {0, 120}, {600, 60}),
                  "v" + loading->mIDAsset->mVersion, 36, {0.35f, 0.3f, 0.4f, 1});
  version->outline = false;
  loading->mVersionText = version;
  eng::Object* circle = ui::Node(engine, screen, "Wait", {0.5f, 0.5f}, {0, 0}, {160, 160});
  ui::AddImage(engine, *circle, art::kRing, {0.96f, 0.45f, 0.38f, 1});
  auto* spin = circle->addComponent<ImageRotate>();
  spin->mTransform = &circle->transform();
  spin->mSpeed = {0, 0, -240};
  loading->mCircleRoot = circle;
  // Hidden only after the spinner is set up; mCircleRoot is the handle for showing it later.
  circle->setActive(false);

  auto* load = engine.createObject("LoadGame")->addComponent<LoadGame>();
  // The lower bound is above zero, unlike the cooldowns in EnsureServices, which may be tuned down
  // to 0.
  Tuning::Load(engine).Apply("LoadGame.mLoadUISpeed", load->mLoadUISpeed, 0.01f, 100.0f);
}

}  // namespace

eng::Object* EnsureServices(eng::Engine& engine) {
  // A root already being destroyed is passed over, so a fresh one is made instead of returning an
  // object about to go.
  for (eng::Object* root : engine.scenes().persistentScene().rootObjects())
    if (root->name == kServicesName && !root->isDestroying()) return root;
  eng::Object* services = engine.createObject(kServicesName);
  // Added ahead of the suspended stretch. Its awake marks the root to survive scene loads, and the
  // search above looks only among persistent roots, so without it each call could build a second
  // set.
  services->addComponent<DonotDestory>();
  // Created together, they wake together: the configuration pass (which
  // loads the account) runs when the ConfigManager wakes, before any start.
  engine.suspendAwakes();
  AddSaveServices(*services);
  auto* af = services->addComponent<AFManager>();
  af->mIDAsset = LoadIDAsset(engine);
  auto* audio = services->addComponent<AudioManager>();
  const Tuning tuning = Tuning::Load(engine);
  tuning.Apply("AudioManager.mCollisionAudioCD", audio->mCollisionAudioCD, 0.0f, 10.0f);
  tuning.Apply("AudioManager.mGlassBreakAudioCD", audio->mGlassBreakAudioCD, 0.0f, 10.0f);
  eng::Object* voice = engine.createObject("AudioObject", services);
  auto* voiceSource = voice->addComponent<eng::AudioSource>();
  // A blend of 1 makes the voice fully positional, so its loudness follows its distance from the
  // listener.
  voiceSource->spatialBlend = 1.0f;
  voice->addComponent<AudioObject>()->mAudioSource = voiceSource;
  voice->setActive(false);
  // The list starts with this one voice, whose object is inactive until something turns it on.
  audio->mAudioList.emplace_back(voice->getComponent<AudioObject>());
  eng::Object* music = engine.createObject("Music", services);
  auto* bgm = music->addComponent<eng::AudioSource>();
  bgm->loop = true;
  bgm->volume = 1.0f;
  audio->mBGMAudio = bgm;
  services->addComponent<VibrateManager>();
  auto* ads = services->addComponent<AdManager>();
  // Shares the asset already loaded for the AFManager, so both work from the same ids.
  ads->mIDAsset = af->mIDAsset;
  tuning.Apply("AdManager.mAdsCD", ads->mAdsCD, 0.0f, 3600.0f);
  // F12 anywhere in the game: a screenshot at twice the screen's size into
  // the data folder's "Screenshots".
  auto* screenshot = services->addComponent<TakeScreenShot>();
  screenshot->mTakeKey = eng::key::F12;
  screenshot->mSize = 2;
  services->addComponent<GameSounds>();
  // By now the ids, the cooldowns, the voice list and the music source are in place. A field
  // filled in after this line would be missed by an awake that reads it.
  engine.resumeAwakes();
  BuildNotice(engine);
  return services;
}

void RegisterGameScenes(eng::Engine& engine) {
  // A game starting afresh has no try under way (a try belongs to the game
  // that started it).
  Workshop::ForgetTrial();
  auto& scenes = engine.scenes();
  // The builders hold the engine by reference and run whenever their scene is loaded, so the
  // engine must outlive its registered scenes.
  scenes.registerScene(kFirstScene, [&engine](eng::Scene&) { buildStart(engine); });
  scenes.registerScene("LoadGame", [&engine](eng::Scene&) { buildLoadGame(engine); });
  scenes.registerScene("MainUI", [&engine](eng::Scene& s) { BuildHudScene(engine, s); });
  scenes.registerScene("Level", [&engine](eng::Scene& s) { BuildLevelScene(engine, s); });
  scenes.registerScene("Skin", [&engine](eng::Scene& s) { BuildSkinScene(engine, s); });
  scenes.registerScene("Workshop", [&engine](eng::Scene& s) { BuildWorkshopScene(engine, s); });
}

}  // namespace crumble
