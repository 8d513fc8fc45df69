// A tower's physics set-up: applies the level's tower template (root
// placement and block materials), builds the tower file, collects the
// blocks the judge measures, gives them the block mass, records where each
// started, reveals them one after another over 1.5 s, and then releases the
// judge and the cannon. It also sets the solver's iteration counts, at
// creation and again kTowerSettleSeconds after the set-up.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"
#include "engine/scene/component.h"
#include "engine/scene/resources.h"

namespace crumble {

/// Material assignments of a tower template.
struct MaterialManager {
  eng::MaterialRef mTowerMaterial;
  std::vector<eng::Ref<eng::MeshRenderer>> mCubeList;
};

/// One way to place and colour a tower, chosen by the level row.
struct TowerTemplate {
  std::vector<MaterialManager> mMaterialManager;
  eng::Vec3 mTowerPosition{0.0f};  ///< world position of the tower root
  eng::Vec3 mTowerRotation{0.0f};  ///< Euler angles (degrees) of the root's world rotation
};

class TowerTemplateList : public eng::Behaviour<TowerTemplateList> {
 public:
  std::vector<TowerTemplate> mTowerTemplateList;
};

/// The solver of a tower: while it is new and settling, and once it has
/// settled (kTowerSettleSeconds after its set-up). The settled pair takes half the
/// passes: a standing tower sleeps, and a woken one still drifts less than a
/// centimetre in 30 s.
struct TowerSolver {
  int iterations;
  int velocityIterations;
};
inline constexpr TowerSolver kNewTowerSolver{20, 8};
inline constexpr TowerSolver kSettledTowerSolver{10, 4};
inline constexpr float kTowerSettleSeconds = 3.0f;
/// Makes `solver` the world's default passes.
void UseTowerSolver(eng::Engine& engine, const TowerSolver& solver);

class TowerSetting : public eng::Behaviour<TowerSetting> {
 public:
  /// The tower file built at set-up; empty when the tower is fully authored.
  eng::TextAsset mTowerConfig;
  std::vector<eng::Ref<eng::Rigidbody>> mCubesRigidbody;
  bool mIsChangeMassWhenStart = true;
  std::vector<eng::Ref<eng::MeshRenderer>> mCubesRenderer;
  /// Every active transform of the tower, the root included; an entry reads
  /// empty once its block is destroyed (the judge counts it as destroyed).
  std::vector<eng::Ref<eng::Transform>> mCubesTransform;
  eng::Ref<TowerTemplateList> mTowerTemplateList;
  int mDefaultSolverIterations = kNewTowerSolver.iterations;
  int mDefaultSolverVelocityIterations = kNewTowerSolver.velocityIterations;
  int mDefaultSolverIterations2 = kSettledTowerSolver.iterations;
  int mDefaultSolverVelocityIterations2 = kSettledTowerSolver.velocityIterations;
  /// World height below which a block counts as destroyed in height judging.
  float mDestroyHeight = 0.0f;
  int mInitOverHeightCount = 0;
  /// Start world position of each entry of mCubesTransform.
  std::vector<eng::Vec3> mInitPos;

  /// Gives every collected rigid body the scene controller's block mass.
  void ChangeTowerMass();

 protected:
  /// The creation step: the first pair of solver counts.
  void awake() override;
  /// The set-up pass.
  void start() override;
};

}  // namespace crumble
