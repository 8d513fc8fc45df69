/*
 * Puts the playable level together in one pass: background, camera, platforms, kill volume, block
 * and ball templates, and the controllers, joined by pointers set here. The level table is read
 * before the controllers are set up, since the tower registration, the level count and the battle
 * controller all draw on it. Objects made along the way, such as the tower root, the camera and
 * the red marker, are handed to the controllers that use them. Tuning is applied field by field,
 * and the level count is then checked against the table.
 */
#include "game/level/level_scene.h"

#include <set>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/render/trajectory_line.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/boot/tuning.h"
#include "game/boot/ui_art.h"
#include "game/boot/ui_build.h"
#include "game/level/block_library.h"
#include "game/level/cube_triggers.h"
#include "game/level/game_controller.h"
#include "game/level/level_config.h"
#include "game/level/tower_builder.h"
#include "game/level/tower_resources.h"
#include "game/services/game_sounds.h"
#include "game/shooting/arsenal.h"
#include "game/shooting/player_controller.h"
#include "game/shooting/projectiles.h"
#include "game/skins/watch_get_skin_panel.h"

namespace crumble {

void BuildLevelScene(eng::Engine& engine, eng::Scene& scene) {
  art::RegisterSprites(engine);
  RegisterCannons(engine);
  const Tuning tuning = Tuning::Load(engine);

  // Behind everything: the level's background colour.
  eng::Object* back = ui::Canvas(engine, "Background", -2);
  eng::Image* background =
      ui::AddImage(engine, *ui::Fill(engine, back, "Colour"), "", {0.97f, 0.87f, 0.9f, 1});

  // Parent of the camera, both platforms, the kill volume, the aim helpers and the roots for
  // tower, player and bullets. The background canvas and Controllers are made without it, so
  // moving or switching this root does not touch them.
  eng::Object* battleRoot = engine.createObject("Battle");
  eng::Object* cam = engine.createObject("Main Camera", battleRoot);
  cam->tag = "MainCamera";
  // The cannon stands at the origin (its turn takes the aim point as a
  // direction from there); the camera is behind and above it, looking down a
  // little at the tower about 22 units away.
  cam->transform().setPosition(kLevelCameraPosition);
  cam->transform().lookAt(kLevelCameraTarget);
  auto* camera = cam->addComponent<eng::Camera>();
  camera->fieldOfView = kLevelFieldOfView;
  camera->cullingMask &=
      ~(1u << kSkinPreviewLayer);  // the new-skin offer's models have their own camera
  cam->addComponent<eng::AudioListener>();

  // The platform the tower stands on, and a small one for the cannon, over the void.
  eng::Object* ground = engine.createObject("Ground", battleRoot);
  ground->tag = "Ground";
  // The cube is 1 high, so lowering its centre by half of that puts the top face level with
  // kTowerSpot.
  ground->transform().setPosition(kTowerSpot + eng::Vec3(0, -0.5f, 0));
  ground->transform().setLocalScale({12, 1, 12});
  auto* groundRenderer =
      eng::addPrimitiveRenderer(*ground, eng::PrimitiveType::Cube, {0.89f, 0.56f, 0.65f, 1});
  groundRenderer->receiveShadows = true;
  groundRenderer->castShadows = false;
  ground->addComponent<eng::BoxCollider>();
  eng::Object* stand = engine.createObject("CannonStand", battleRoot);
  // Centre -0.4 plus half of the 0.8 height gives a top at y = 0, level with the origin where the
  // cannon stands. Change the height and the centre together.
  stand->transform().setPosition({0, -0.4f, 0.2f});
  stand->transform().setLocalScale({2.6f, 0.8f, 2.6f});
  eng::addPrimitiveRenderer(*stand, eng::PrimitiveType::Cube, {0.42f, 0.4f, 0.5f, 1})->castShadows =
      false;
  stand->addComponent<eng::BoxCollider>();

  // Whatever falls into the void is removed (balls too). Layer 2: aiming rays pass it.
  eng::Object* kill = engine.createObject("KillVolume", battleRoot);
  kill->setLayer(2);
  // With the size set below, the box spans y -17 to -11, x -150 to 150 and z -140 to 160, far
  // wider than the 12 by 12 platform, so blocks thrown sideways still meet it.
  kill->transform().setPosition({0, -14, 10});
  auto* killBox = kill->addComponent<eng::BoxCollider>();
  killBox->size = {300, 6, 300};
  killBox->isTrigger = true;
  kill->addComponent<DestroyTrigger>();

  eng::Object* towerRoot = engine.createObject("TowerRoot", battleRoot);
  eng::Object* playerRoot = engine.createObject("PlayerRoot", battleRoot);
  eng::Object* bullets = engine.createObject("Bullets", battleRoot);

  // The controllers, the level table and the templates.
  eng::Object* controllers = engine.createObject("Controllers");
  auto* levels = controllers->addComponent<LevelConfig>();
  levels->mLevelConfig = LevelTableAsset(engine.resources());
  // Must follow the assignment of mLevelConfig, which it parses, and come before mLevels is used
  // for the tower names and the row count. Malformed rows are already dropped by then, so neither
  // includes them.
  levels->ReadConfig();
  std::vector<std::string> towerNames;
  for (const auto& row : levels->mLevels) towerNames.push_back(row->mTowerName);
  RegisterTowers(engine, towerNames);

  eng::Object* templates = engine.createObject("Templates", controllers);
  auto* builder = templates->addComponent<TowerBuilder>();
  // The sounds go on the templates because BuildTower clones a template for each block, and the
  // clones bring them along. The object name matters too: a tower line finds its template by it.
  for (eng::Object* t : CreateBlockTemplates(engine, *templates)) {
    t->addComponent<KnockSound>();
    if (t->name == "Glass") t->addComponent<GlassBreakSound>();
    builder->mTemplates.emplace_back(t);
  }
  // Must be tuned before BuildBallTemplates receives it further down, as the ball templates are
  // built from these values.
  BallTuning balls;
  tuning.Apply("Ball.mass", balls.mass, 0.1f, 100.0f);
  tuning.Apply("Ball.radius", balls.radius, 0.05f, 2.0f);

  auto* game = controllers->addComponent<GameController>();
  game->mCannonList = CannonNames();
  game->mBulletName = {"Ball", "Heavy", "Burst"};
  game->mTowerRoot = &towerRoot->transform();
  game->mPlayerRoot = &playerRoot->transform();
  game->mBackgroundImage = background;
  game->mGround = ground;
  tuning.Apply("GameController.mCubeMass", game->mCubeMass, 0.05f, 100.0f);

  auto* battle = controllers->addComponent<BattleController>();
  battle->mLevelConfig = levels;
  battle->mBattleRoot = battleRoot;
  tuning.Apply("BattleController.mDestroyRate", battle->mDestroyRate, 0.05f, 1.0f);
  tuning.Apply("BattleController.mDestroyOffset", battle->mDestroyOffset, 0.01f, 20.0f);
  tuning.Apply("BattleController.mJudgeOnHeight", battle->mJudgeOnHeight);
  tuning.Apply("BattleController.mDelayTime", battle->mDelayTime, 0.0f, 30.0f);
  // The level count follows the level table: every row is played before the
  // wrap, unless tuning says otherwise.
  const int rows = static_cast<int>(levels->mLevels.size());
  // The count is the index of the last row played, not the number of rows: 10 rows give 9. Because
  // rows is signed, an empty table gives -1 here, which max lifts to 0; an unsigned size would
  // wrap to a huge number.
  battle->mLevelCount = std::max(0, rows - 1);
  // The range given here knows nothing of the table; the comparison below is what ties a tuned
  // count to the rows that exist.
  tuning.Apply("BattleController.mLevelCount", battle->mLevelCount, 0, 100000);
  // With 10 rows, a tuned 12 would need 13 and is cut to 9, while a tuned 4 plays rows 0 to 4 and
  // the warning names rows 5 to 9. An empty table takes the first branch as well, since 0 + 1 > 0,
  // so it logs an error and the count ends at 0.
  if (battle->mLevelCount + 1 > rows) {
    eng::Log::error("levels.txt has " + std::to_string(rows) + " rows; the level count " +
                    std::to_string(battle->mLevelCount) +
                    " needs one more; the count is cut to fit");
    battle->mLevelCount = std::max(0, rows - 1);
  } else if (battle->mLevelCount + 1 < rows) {
    eng::Log::warning("levels.txt has " + std::to_string(rows) + " rows, but the level count " +
                      std::to_string(battle->mLevelCount) + " in tuning.txt plays " +
                      std::to_string(battle->mLevelCount + 1) + " of them: rows " +
                      std::to_string(battle->mLevelCount + 1) + " to " + std::to_string(rows - 1) +
                      " are never played");
  }

  auto* player = controllers->addComponent<PlayerController>();
  player->mCamera = camera;
  for (BulletBall* b : BuildBallTemplates(engine, *templates, balls))
    player->mBulletTemplate.emplace_back(b);
  player->mBulletRoot = &bullets->transform();
  player->mLineTextures = art::kLineDash;
  tuning.Apply("PlayerController.mJumpPower", player->mJumpPower, 0.0f, 20.0f);
  tuning.Apply("PlayerController.mTime", player->mTime, 1.0f, 10.0f);
  tuning.Apply("PlayerController.mRate", player->mRate, 0.0f, 100.0f);
  tuning.Apply("PlayerController.mConstantRate", player->mConstantRate, 0.0f, 100.0f);
  tuning.Apply("PlayerController.mExplodeForce", player->mExplodeForce, 0.0f, 1e7f);
  tuning.Apply("PlayerController.mExplodeRadius", player->mExplodeRadius, 0.0f, 1000.0f);
  // The marker and the aim line get no collider here, unlike the platforms, so they offer aiming
  // rays and balls nothing to hit.
  eng::Object* red = engine.createObject("RedPoint", battleRoot);
  red->transform().setLocalScale(eng::Vec3(0.4f));
  auto* redRenderer =
      eng::addPrimitiveRenderer(*red, eng::PrimitiveType::Sphere, {0.95f, 0.15f, 0.15f, 1});
  redRenderer->castShadows = false;
  player->mRedPoint = red;
  eng::Object* line = engine.createObject("AimLine", battleRoot);
  player->mPointWriter = line->addComponent<eng::TrajectoryLine>();
}

}  // namespace crumble
