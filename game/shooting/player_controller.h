// The aiming and firing controller: one finger drags to aim (the aim is
// taken one fifth of the screen width to the left of the finger), the
// flight is previewed as a line with a red marker, and lifting the finger
// arms a shot that the next frame fires in the current mode: a normal ball,
// the burst ("Constant") or the ray, which pushes everything along the aim
// line while the finger drags. It also times the aiming, notes the level's
// first aim and samples the frame rate for the analytics events.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/single_instance.h"
#include "engine/platform/input.h"
#include "engine/render/camera.h"
#include "engine/render/trajectory_line.h"
#include "engine/scene/component.h"

namespace crumble {

class BulletBall;

enum class FireType : int { Normal = 0, Constant = 1, Ray = 2 };

/// Where on the screen the aim of a finger at `x` falls (pixels): a fifth of
/// the screen's width to its left, so the finger never hides the target;
/// over the last two fifths of the width the offset eases off, so the finger
/// at the right edge aims at the right edge and every block in view can be
/// reached.
float AimScreenX(float x, float screenWidth);
/// The finger's x for an aim at `aimX`: the inverse of AimScreenX.
float FingerScreenX(float aimX, float screenWidth);

class PlayerController : public eng::Behaviour<PlayerController>,
                         public eng::SingleInstance<PlayerController> {
 public:
  eng::Ref<eng::Camera> mCamera;
  /// Entry k is the ball of cannon k; entry 6 is the burst.
  std::vector<eng::Ref<BulletBall>> mBulletTemplate;
  eng::Ref<eng::Transform> mBulletRoot;
  std::vector<eng::Ref<BulletBall>> mBullets;
  bool mCanShoot = false;
  eng::Ref<eng::Object> bullet_obj;
  bool mIsPress = false;
  bool mIsMove = false;
  bool mLaunch = false;
  bool mIsRay = false;
  bool mIsConstant = false;
  std::string mLineTextures;  ///< sprite name of the normal preview line
  FireType mFireType = FireType::Normal;
  eng::Ref<eng::Object> mRedPoint;
  eng::Vec3 mTouchPoint{0.0f};
  float mJumpPower = 2.0f;
  float mTime = 2.0f;
  float mRate = 0.5f;
  float mConstantRate = 20.0f;
  float mAlpha = 1.0f;
  eng::Ref<eng::TrajectoryLine> mPointWriter;
  float timeGap = 0.0f;
  float timer = 0.0f;
  float startTime = 0.0f;
  std::vector<eng::Vec3> predictionPoints;
  bool mIsPause = false;
  eng::Ray mRay{eng::Vec3(0.0f), eng::Vec3(0.0f)};
  float mExplodeForce = 10000.0f;
  float mExplodeRadius = 100.0f;
  int mNormalShot = 0, mConstantShot = 0, mRayShot = 0;
  int mCurrentConstant = 0, mCurrentRay = 0;
  eng::Color mRayColor{1.0f, 0.35f, 0.3f, 0.8f};
  bool mIsTimeLaunch = false;
  bool mIsStart = false;
  bool mClickRayUntilFinish = false;
  float mClickRayUntilFinishTime = 0.0f;
  int mFpsCount = 0;
  int mFps = 0;
  float mFpsTime = 0.0f;
  bool mFpsLaunch = false;
  int mCurrentCannonId = 0;

  virtual void CheckOperationUp();
  virtual void CheckOperationMove(const eng::Ray& ray, const eng::Vec3& screen_position);
  void FireABall();
  void FiveConstantFire();
  void FireRay();
  void ShotCurrentState();
  void DeleteBullet();

 protected:
  void start() override;
  void update() override;

 private:
  /// The launch step: fires the armed shot of the current mode.
  void Launch();
  /// One finger's aim from press to release: the touch of this frame that
  /// carries it, adopting a new lone press on the level (nullptr: none).
  const eng::Touch* GestureTouch();
  /// Ends the aim without a shot (lifted over a widget or beside another
  /// finger, taken back by the system, or with no preview drawn): the preview
  /// goes. A ray that already pushed is spent all the same.
  void DropGesture();
  void ApplyNormalStyle();
  void ApplyRayStyle();
  /// Whether the camera the touches are cast through is drawing the level.
  bool LevelShown() const;
  /// The index of the current cannon in the cannon list, from its object's name.
  int CurrentCannonIndex() const;
  eng::Ref<eng::Transform> firePoint;
  int mGestureFinger = -1;         ///< the finger aiming now (-1: none)
  bool mAimedThisGesture = false;  ///< this gesture drew a preview
};

}  // namespace crumble
