#include "game/level/tower_setting.h"

#include "engine/physics/collider.h"
#include "game/level/tower_placement.h"

#include "engine/core/log.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/level/game_controller.h"
#include "game/level/tower_builder.h"
#include "game/services/af_manager.h"
#include "game/shooting/player_controller.h"

namespace crumble {

namespace {
/// Every transform active in the hierarchy, depth first, parent before children.
std::vector<eng::Transform*> ActiveTransforms(eng::Object& root) {
  std::vector<eng::Transform*> out;
  std::vector<eng::Object*> stack{&root};
  while (!stack.empty()) {
    eng::Object* o = stack.back();
    stack.pop_back();
    if (!o->activeInHierarchy()) continue;
    out.push_back(&o->transform());
    // Pushed last to first so that they come off the stack in child order: a root with children A
    // and B, where A holds A1, gives root, A, A1, B. An inactive object drops its whole subtree.
    for (int i = o->childCount() - 1; i >= 0; --i) stack.push_back(o->child(i));
  }
  return out;
}
}  // namespace

// These are defaults of the whole physics world, not of one tower, so the latest call wins.
void UseTowerSolver(eng::Engine& engine, const TowerSolver& solver) {
  auto& physics = eng::PhysicsWorld::of(engine);
  physics.setDefaultSolverIterations(solver.iterations);
  physics.setDefaultSolverVelocityIterations(solver.velocityIterations);
}

void TowerSetting::awake() {
  UseTowerSolver(engine(), {mDefaultSolverIterations, mDefaultSolverVelocityIterations});
}

// Works on the bodies start has collected, so it has no effect before step 6. Without a
// GameController the blocks keep their own mass.
void TowerSetting::ChangeTowerMass() {
  GameController* game = GameController::mInstance;
  if (!game) return;
  for (const auto& rb : mCubesRigidbody)
    if (rb) rb->setMass(game->mCubeMass);
}

void TowerSetting::start() {
  // 1. The tower-generated event, unless this is a restart.
  MainUI* ui = MainUI::mInstance;
  if (ui && ui->mRestartGenerateTower) {
    ui->mRestartGenerateTower = false;
  } else if (AFManager* af = AFManager::mInstance) {
    af->Tracking_RichEvent("qtbx_progress_generate", "Stage",
                           ui && ui->mLevelNumText ? ui->mLevelNumText->text : "");
  }
  // 2. The level row's template: root placement and block materials.
  BattleController* battle = BattleController::mInstance;
  // A tried tower keeps the place and colours it was built with.
  if (battle && !BattleController::sTrial) {
    if (const auto row = battle->Row(battle->mLevelId); row && row->mTowerTemplate != -1) {
      mTowerTemplateList = object().getComponent<TowerTemplateList>();
      const TowerTemplateList* list = mTowerTemplateList.get();
      if (!list || row->mTowerTemplate < 0 ||
          row->mTowerTemplate >= static_cast<int>(list->mTowerTemplateList.size())) {
        eng::Log::error("level " + std::to_string(battle->mLevelId) + ": tower \"" +
                        row->mTowerName + "\" has no template " +
                        std::to_string(row->mTowerTemplate) + "; it keeps its own look");
      } else {
        const TowerTemplate& t = list->mTowerTemplateList[static_cast<size_t>(row->mTowerTemplate)];
        transform().setPosition(t.mTowerPosition);
        transform().setRotation(eng::quatFromEuler(t.mTowerRotation));
        for (const MaterialManager& m : t.mMaterialManager)
          for (const auto& r : m.mCubeList)
            if (r) r->sharedMaterial = m.mTowerMaterial;
      }
    }
  }
  // 3. No shots until the tower is shown.
  if (PlayerController* player = PlayerController::mInstance) player->mCanShoot = false;
  // 4. The second pair of solver counts, 3 s after the set-up.
  auto& tweens = eng::TweenManager::of(engine());
  eng::Engine* eng = &engine();
  const int it2 = mDefaultSolverIterations2, vel2 = mDefaultSolverVelocityIterations2;
  tweens.sequence().appendInterval(kTowerSettleSeconds).appendCallback([eng, it2, vel2] {
    UseTowerSolver(*eng, {it2, vel2});
  });
  // 5. The tower file.
  if (!mTowerConfig.text.empty()) {
    if (TowerBuilder* builder = TowerBuilder::mInstance)
      builder->BuildTower(mTowerConfig, transform());
    else
      eng::Log::error("tower \"" + object().name + "\": no TowerBuilder to build " +
                      mTowerConfig.name);
  }
  // 6, 7. The bodies and their mass.
  mCubesRigidbody.clear();
  for (eng::Rigidbody* rb : object().getComponentsInChildren<eng::Rigidbody>())
    mCubesRigidbody.emplace_back(rb);
  if (mIsChangeMassWhenStart) ChangeTowerMass();
  // 8. The reveal: the blocks appear one after another over 1.5 s.
  eng::Sequence& reveal = tweens.sequence();
  mCubesRenderer.clear();
  for (eng::MeshRenderer* r : object().getComponentsInChildren<eng::MeshRenderer>())
    mCubesRenderer.emplace_back(r);
  const float step =
      mCubesRenderer.empty() ? 0.0f : 1.5f / static_cast<float>(mCubesRenderer.size());
  for (const auto& ref : mCubesRenderer) {
    if (ref) ref->setEnabled(false);
    eng::Ref<eng::MeshRenderer> r = ref;
    reveal.appendInterval(step).appendCallback([r] {
      if (r) r->setEnabled(true);
    });
  }
  // 9. Start positions, and the blocks that start below the destroy height.
  mCubesTransform.clear();
  mInitPos.clear();
  mInitOverHeightCount = 0;
  for (eng::Transform* t : ActiveTransforms(object())) {
    mCubesTransform.emplace_back(t);
    const eng::Vec3 p = t->position();
    mInitPos.push_back(p);
    if (p.y < mDestroyHeight) ++mInitOverHeightCount;
  }
  // A tower with no block the judge counts can never be won, one off the
  // platform not played: its row is left out. One the camera does not show
  // whole is played, and the log says so.
  const int counted = static_cast<int>(mCubesTransform.size()) - mInitOverHeightCount;
  std::string unplayable;
  if (mCubesRigidbody.empty())
    unplayable = "no block";
  else if (counted <= 0)
    unplayable = "no block above its destroy height";
  if (unplayable.empty()) {
    std::vector<BlockBounds> blocks;
    for (int i = 0; i < object().childCount(); ++i) {
      eng::Vec3 lo(1e30f), hi(-1e30f);
      for (const eng::Collider* c : object().child(i)->getComponentsInChildren<eng::Collider>()) {
        const auto [a, b] = c->bounds();
        lo = glm::min(lo, a);
        hi = glm::max(hi, b);
      }
      if (lo.x <= hi.x) blocks.push_back({lo, hi});
    }
    const TowerPlacement placement = JudgeTowerPlacement(blocks);
    const BattleController* battle = BattleController::mInstance;
    const std::string row = battle ? "row " + std::to_string(battle->mLevelId) + ": " : "";
    for (const std::string& problem : placement.problems)
      eng::Log::error(row + "tower \"" + object().name + "\": " + problem);
    if (!placement.onPlatform) unplayable = "blocks off the platform";
  }
  if (!unplayable.empty()) {
    if (BattleController* b = BattleController::mInstance)
      b->SkipUnplayableRow("its tower \"" + object().name + "\" has " + unplayable);
    return;
  }
  // 10. The release of the judge and the cannon.
  reveal.appendCallback([] {
    if (BattleController* b = BattleController::mInstance) b->NoteRowPlayable();
    // A won level's judge stays stopped until the result flow moves on.
    if (BattleController* b = BattleController::mInstance; b && !b->IsFinished())
      b->mIsPause = false;
    if (PlayerController* p = PlayerController::mInstance) p->mCanShoot = true;
  });
}

}  // namespace crumble
