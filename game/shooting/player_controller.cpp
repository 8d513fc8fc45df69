#include "game/shooting/player_controller.h"

#include <cstdio>
#include <functional>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/engine.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/level/cube_triggers.h"
#include "game/level/game_controller.h"
#include "game/save/account_values.h"
#include "game/save/data_manager.h"
#include "game/services/af_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/game_sounds.h"
#include "game/services/vibrate.h"
#include "game/shooting/projectiles.h"

namespace crumble {

namespace {

void showSprite(eng::Ref<eng::Image> image, const eng::SpriteRef& sprite) {
  if (eng::Image* i = image.get()) i->sprite = sprite;
}

/// The end of a ball's aimed flight: from there it falls by physics (a
/// contact on the way already gave it its weight).
std::function<void()> FallWhenLanded(eng::Object& ball) {
  // The callback holds a Ref rather than a pointer because the ball can be destroyed before its
  // flight ends; it then does nothing.
  eng::Ref<FallAfterFlight> fall(ball.getComponent<FallAfterFlight>());
  return [fall] {
    if (fall) fall->Fall();
  };
}
}  // namespace

float AimScreenX(float x, float screenWidth) {
  const float d = static_cast<float>(static_cast<int>(screenWidth) / 5);
  const float ease = screenWidth - 2.0f * d;  // from here the offset eases off
  if (x <= ease || d <= 0.0f) return x - d;
  return ease - d + (x - ease) * 1.5f;
}

float FingerScreenX(float aimX, float screenWidth) {
  const float d = static_cast<float>(static_cast<int>(screenWidth) / 5);
  const float ease = screenWidth - 2.0f * d;
  if (aimX <= ease - d || d <= 0.0f) return aimX + d;
  return ease + (aimX - (ease - d)) / 1.5f;
}

void PlayerController::start() {
  // While this is false update ignores touches, so no aim can begin.
  mCanShoot = false;
  mIsMove = false;
  mLaunch = false;
  mCurrentConstant = ReadAccountInt("Account.Constant");
  mCurrentRay = ReadAccountInt("Account.Ray");
  mCurrentCannonId = ReadAccountInt("Account.CurrentCannonId");
  mFireType = FireType::Normal;
  if (MainUI* ui = MainUI::mInstance) ui->RefreshModeButtons();
  if (GameController* game = GameController::mInstance) {
    // The attempt is judged by its result: if no current cannon exists afterwards, entry 0 is
    // tried. mCurrentCannonId keeps the saved number, but firing is unaffected because
    // CurrentCannonIndex goes by the cannon's name.
    game->ChangeCannon(mCurrentCannonId);
    // A saved cannon the list does not have: the first one.
    if (!game->mCurrentCannon && mCurrentCannonId != 0) game->ChangeCannon(0);
  }
  if (mRedPoint) mRedPoint->setActive(false);
  if (eng::TrajectoryLine* line = mPointWriter.get()) {
    line->drawWhenPointsSet = true;
    line->reuseLineObject = false;
    line->accuracy = 0.99f;
  }
  ApplyNormalStyle();
}

void PlayerController::ApplyNormalStyle() {
  eng::TrajectoryLine* line = mPointWriter.get();
  if (!line) return;
  line->lineTexture = mLineTextures;
  line->textureTilingMultiplier = 0.035f;
  line->lineWidth = 0.35f;
  line->startColor = {1, 1, 1, 1};
  line->endColor = {1, 1, 1, mAlpha};
}

// This sets the same five line properties as ApplyNormalStyle, so switching between the two leaves
// nothing of the other behind. A property added to one belongs in the other too.
void PlayerController::ApplyRayStyle() {
  eng::TrajectoryLine* line = mPointWriter.get();
  if (!line) return;
  line->lineTexture.clear();
  line->textureTilingMultiplier = 10.0f;
  line->lineWidth = 0.5f;
  line->startColor = mRayColor;
  line->endColor = {mRayColor.r, mRayColor.g, mRayColor.b, 1.0f};
}

void PlayerController::update() {
  const eng::Time& time = engine().time();
  // 1. Frame-rate sampling (paused or not).
  if (mIsStart && !mFpsLaunch && time.time - mFpsTime < 60.0 && time.deltaTime > 0.0) {
    ++mFpsCount;
    mFps += static_cast<int>(1.0 / time.deltaTime);
  }
  // 2. A pause (a panel, the won level) ends any aim in progress: the
  // finger must lift and press again to aim once play resumes.
  if (mIsPause) {
    if (mGestureFinger >= 0) {
      mGestureFinger = -1;
      mIsMove = false;
      mClickRayUntilFinish = false;
    }
    return;
  }
  // 3.
  if (GameController* game = GameController::mInstance)
    if (Cannon* cannon = game->mCurrentCannon.get()) firePoint = cannon->mFirePoint;
  // 4.
  if (mLaunch) Launch();
  // 5. Touches: one finger's gesture, and only while the level is on
  // screen (the skin scene hides it, and its swipes are not aims).
  const eng::Touch* touch = GestureTouch();
  if (!touch) return;
  const eng::Input& input = engine().input();
  if (touch->phase == eng::TouchPhase::Canceled) {
    DropGesture();  // the system took the touch back
    return;
  }
  const bool lifted = touch->phase == eng::TouchPhase::Ended;
  // A second finger holds the aim until it lifts; the aiming finger lifting
  // beside it fires nothing.
  if (input.touchCount() != 1) {
    if (lifted) DropGesture();
    return;
  }
  if (eng::EventSystem::of(engine()).isPointerOverGameObject(touch->fingerId) || !mCanShoot) {
    if (lifted) DropGesture();  // lifted over a button or the banner: no shot
    return;
  }
  if (touch->phase == eng::TouchPhase::Moved) {
    mIsMove = true;
    const eng::Vec2 size = input.screenSize();
    const eng::Vec2 aim(AimScreenX(touch->position.x, size.x), touch->position.y);
    eng::Ray ray;
    if (eng::Camera* cam = mCamera.get()) ray = cam->screenPointToRay(touch->position);
    CheckOperationMove(ray, eng::Vec3(aim.x, aim.y, 0.0f));
  }
  if (lifted) {
    // A shot needs an aim of this gesture, drawn as a preview.
    if (mIsMove && mAimedThisGesture) {
      mIsMove = false;
      mGestureFinger = -1;
      CheckOperationUp();
    } else {
      DropGesture();
    }
  }
}

const eng::Touch* PlayerController::GestureTouch() {
  const eng::Input& input = engine().input();
  if (!LevelShown()) {
    if (mGestureFinger >= 0) DropGesture();
    return nullptr;
  }
  if (mGestureFinger >= 0) {
    const eng::Touch* mine = nullptr;
    for (const eng::Touch& t : input.touches())
      if (t.fingerId == mGestureFinger) mine = &t;
    if (mine && mine->phase != eng::TouchPhase::Began) return mine;
    // Its finger is gone, or pressed anew, without an end this controller saw.
    DropGesture();
  }
  // A new aim: a lone finger pressed on the level, not on a widget.
  if (input.touchCount() != 1) return nullptr;
  const eng::Touch& t = input.touch(0);
  if (t.phase != eng::TouchPhase::Began ||
      eng::EventSystem::of(engine()).isPointerOverGameObject(t.fingerId))
    return nullptr;
  mGestureFinger = t.fingerId;
  mAimedThisGesture = false;
  mIsMove = false;
  return &t;
}

void PlayerController::DropGesture() {
  const bool rayUsed = mIsRay && mClickRayUntilFinish;
  mGestureFinger = -1;
  mIsMove = false;
  if (rayUsed) {
    // The ray pushed the tower on its way: it is spent as by a release.
    CheckOperationUp();
    return;
  }
  mClickRayUntilFinish = false;
  mIsTimeLaunch = false;
  if (eng::TrajectoryLine* line = mPointWriter.get()) line->removeLine();
  if (mRedPoint) mRedPoint->setActive(false);
  mIsPress = false;
}

void PlayerController::CheckOperationMove(const eng::Ray&, const eng::Vec3& screen_position) {
  const float now = static_cast<float>(engine().time().time);
  MainUI* ui = MainUI::mInstance;
  // 1, 2. The level's first aim.
  bullet_obj = nullptr;
  if (!mIsStart) {
    startTime = now;
    mIsStart = true;
    if (AFManager* af = AFManager::mInstance)
      af->Tracking_RichEvent("qtbx_progress_start", "Stage", MainUI::StageText());
  }
  // 3.
  if (ui && ui->mShopButton) ui->mShopButton->object().setActive(false);
  // 4. The line style; a ray pushes along the previous aiming frame's ray
  // (of this drag: a ray left from an earlier drag pushes nothing).
  if (mIsRay) {
    ApplyRayStyle();
    if (mAimedThisGesture) {
      if (!mClickRayUntilFinish) mClickRayUntilFinishTime = now;
      mClickRayUntilFinish = true;
      FireRay();
    }
  } else {
    ApplyNormalStyle();
  }
  // 5. Aim timing.
  if (!mIsTimeLaunch) {
    mIsTimeLaunch = true;
    timer = now;
  }
  // 6, 7.
  if (ui && ui->mDragToStartImage) ui->mDragToStartImage->setActive(false);
  if (ui && ui->mProgressGameobject) ui->mProgressGameobject->setActive(true);
  mIsPress = true;
  // 8. What the aim points at.
  eng::Camera* cam = mCamera.get();
  eng::TrajectoryLine* line = mPointWriter.get();
  eng::Transform* fire = firePoint.get();
  if (!cam || !line || !fire) return;
  // An aim off the screen (the finger in the left fifth) is no aim: a shot
  // must go where the player can see it land.
  const eng::Vec2 screen = engine().input().screenSize();
  if (screen_position.x < 0.0f || screen_position.x > screen.x || screen_position.y < 0.0f ||
      screen_position.y > screen.y)
    return;
  const eng::Ray aimRay = cam->screenPointToRay({screen_position.x, screen_position.y});
  eng::RaycastHit hit;
  if (!eng::PhysicsWorld::of(engine()).raycast(aimRay.origin, aimRay.direction, hit)) return;
  // 9-11. The preview: a tween of the line's node, stepped by hand.
  eng::Transform& node = line->transform();
  node.setPosition(fire->position());
  const eng::Vec3 target = mTouchPoint;  // the previous aiming frame's aim point
  auto& tweens = eng::TweenManager::of(engine());
  eng::Tween* preview = nullptr;
  if (mIsRay || mIsConstant) {
    // The burst shows where it goes: the marker at the straight line's end.
    if (mRedPoint) mRedPoint->setActive(mIsConstant && !mIsRay);
    const eng::Vec3 from = fire->position();
    const eng::Vec3 towards = hit.point - from;
    mRay = {from, glm::length(towards) > 1e-6f ? glm::normalize(towards) : eng::Vec3(0.0f)};
    preview = &tweens.move(node, target, 1.0f).setEase(eng::Ease::Linear);
  } else {
    if (mRedPoint) mRedPoint->setActive(true);
    preview = &tweens.jump(node, target, mJumpPower, 1, mTime).setEase(eng::Ease::Linear);
  }
  preview->setUpdate(eng::UpdateType::Manual);
  // 12. 41 samples, 0.05 s apart (a single-precision count, as the design has it).
  predictionPoints.clear();
  for (float a = 0.0f; a < mTime; a += 0.05f) {
    tweens.stepManual(0.05);
    predictionPoints.push_back(node.position());
  }
  // 13.
  for (int i = 0; i < 20; ++i) line->drawLine(predictionPoints);
  mAimedThisGesture = true;
  // 14. The new aim point: a little above the ground when the ground is hit.
  mTouchPoint = hit.point;
  if (hit.collider && hit.collider->object().tag == "Ground") mTouchPoint.y += 0.3f;
  // 15.
  if (mRedPoint && predictionPoints.size() > 19)
    mRedPoint->transform().setPosition(predictionPoints[19]);
}

void PlayerController::CheckOperationUp() {
  const float now = static_cast<float>(engine().time().time);
  mClickRayUntilFinish = false;
  timeGap += now - timer;
  timer = 0.0f;
  mIsTimeLaunch = false;
  if (eng::TrajectoryLine* line = mPointWriter.get()) line->removeLine();
  if (mRedPoint) mRedPoint->setActive(false);
  mIsPress = false;
  mIsConstant = false;
  // Only the request is made here. The aim point and the samples are left untouched, because
  // Launch needs them in the next unpaused update.
  mLaunch = true;
  mIsRay = false;
  if (BattleController* battle = BattleController::mInstance) battle->DataSave();
}

void PlayerController::Launch() {
  std::string itemType;
  MainUI* ui = MainUI::mInstance;
  // A ray or burst with no stock returns early and clears mLaunch, so the request is not retried
  // each frame and causes no save, report or sound.
  switch (mFireType) {
    case FireType::Ray:
      if (mCurrentRay <= 0) {
        mLaunch = false;
        return;
      }
      // Firing the ray only arms it. The pushes come from FireRay during the aiming frames that
      // follow, until a release clears the flag.
      mIsRay = true;
      ++mRayShot;
      --mCurrentRay;
      if (mCurrentRay <= 0) {
        mCurrentRay = 0;
        if (ui) ui->ChangeNormal();
      }
      itemType = "Ray";
      break;
    case FireType::Constant:
      if (mCurrentConstant <= 0) {
        mLaunch = false;
        return;
      }
      mIsConstant = true;
      FiveConstantFire();
      ++mConstantShot;
      --mCurrentConstant;
      if (mCurrentConstant <= 0) {
        mCurrentConstant = 0;
        if (ui) ui->ChangeNormal();
      }
      itemType = "Constant";
      break;
    case FireType::Normal:
      FireABall();
      ++mNormalShot;
      itemType = "Normal";
      break;
    // An unknown type falls back to Normal for the next shot; the present request is dropped
    // without firing.
    default:
      mFireType = FireType::Normal;
      mLaunch = false;
      return;
  }
  // This comes after the stock was reduced, so the last burst or ray changes its icon at once.
  ShotCurrentState();
  // The release saved the account before this step took the shot from the
  // stock: save again, so a spent burst or ray stays spent after a quit.
  if (itemType != "Normal")
    if (BattleController* battle = BattleController::mInstance) battle->DataSave();
  if (AFManager* af = AFManager::mInstance)
    af->Tracking_RichEvent("qtbx_progress_hit", "Stage", MainUI::StageText(), "Time",
                           AFManager::Number(timeGap), "ItemType", itemType, "Rate",
                           AFManager::Number(MainUI::ProgressFill()));
  // The shot's boom from the muzzle, and a light tap in the hand.
  if (AudioManager* audio = AudioManager::mInstance)
    if (const SoundBank* bank = GameSounds::Bank())
      audio->PlayAudio(bank->shot, firePoint ? firePoint->position() : transform().position(),
                       0.4f);
  if (VibrateManager* haptics = VibrateManager::mInstance) haptics->VibrateLight();
  mLaunch = false;
}

// The level's camera stands for the level: a missing or disabled one counts as hidden.
bool PlayerController::LevelShown() const {
  const eng::Camera* cam = mCamera.get();
  return cam && cam->isActiveAndEnabled();
}

int PlayerController::CurrentCannonIndex() const {
  GameController* game = GameController::mInstance;
  if (!game || !game->mCurrentCannon) return -1;
  std::string name = game->mCurrentCannon->object().name;
  // Anything from the first bracket on is dropped before comparing, so "Frost(Clone)" matches the
  // list entry "Frost". The result also picks the ball template, so mCannonList and
  // mBulletTemplate must be in the same order.
  if (const auto cut = name.find('('); cut != std::string::npos) name = name.substr(0, cut);
  for (size_t i = 0; i < game->mCannonList.size(); ++i)
    if (game->mCannonList[i] == name) return static_cast<int>(i);
  return -1;
}

void PlayerController::FireABall() {
  const int k = CurrentCannonIndex();
  eng::Transform* fire = firePoint.get();
  // The index is -1 when there is no current cannon or its name is not in the list; this check
  // must come before the cast to an unsigned index.
  if (k < 0 || k >= static_cast<int>(mBulletTemplate.size()) ||
      !mBulletTemplate[static_cast<size_t>(k)] || !fire) {
    eng::Log::error("FireABall: no ball template for the current cannon (index " +
                    std::to_string(k) + ")");
    return;
  }
  BulletBall* tmpl = mBulletTemplate[static_cast<size_t>(k)].get();
  eng::Object* ball =
      engine().instantiate(tmpl->object(), mBulletRoot ? &mBulletRoot->object() : nullptr);
  // The template is inactive and so is its copy until this call.
  ball->setActive(true);
  bullet_obj = ball;
  ball->transform().setPositionAndRotation(fire->position(), fire->rotation());
  auto* bb = ball->getComponent<BulletBall>();
  mBullets.emplace_back(bb);
  // The number is the list's length after adding, so the first ball is 1 and its tween "DoJump1".
  // Numbering restarts once DeleteBullet has emptied the list.
  bb->mBallId = static_cast<int>(mBullets.size());
  eng::TweenManager::of(engine())
      .jump(ball->transform(), mTouchPoint, mJumpPower, 1, mTime)
      .setId("DoJump" + std::to_string(bb->mBallId))
      .onComplete(FallWhenLanded(*ball));
  // Samples 18 and 19 are 0.05 s apart, so their difference times 20 would be the preview's speed
  // in units per second; mRate sets the factor used. Without enough samples the body keeps its own
  // velocity.
  if (predictionPoints.size() > 19)
    if (eng::Rigidbody* rb = bb->mRigidbody.get())
      rb->setVelocity((predictionPoints[19] - predictionPoints[18]) * mRate);
}

void PlayerController::FiveConstantFire() {
  eng::Transform* fire = firePoint.get();
  if (mBulletTemplate.size() < 7 || !mBulletTemplate[6] || !fire) {
    eng::Log::error("FiveConstantFire: no burst template at entry 6");
    return;
  }
  eng::Object* burst = engine().instantiate(mBulletTemplate[6]->object(),
                                            mBulletRoot ? &mBulletRoot->object() : nullptr);
  burst->setActive(true);
  bullet_obj = burst;
  burst->transform().setPositionAndRotation(fire->position(), fire->rotation());
  auto* bb = burst->getComponent<BulletBall>();
  mBullets.emplace_back(bb);
  // The burst goes straight to the aim point in 0.2 s instead of following the ball's arc.
  eng::TweenManager::of(engine())
      .move(burst->transform(), mTouchPoint, 0.2f)
      .setId("DoJump" + std::to_string(mBullets.size()))
      .onComplete(FallWhenLanded(*burst));
  if (predictionPoints.size() > 19)
    if (eng::Rigidbody* rb = bb->mRigidbody.get())
      rb->setVelocity((predictionPoints[19] - predictionPoints[18]) * mConstantRate);
}

void PlayerController::FireRay() {
  auto& physics = eng::PhysicsWorld::of(engine());
  // Every collider along the line is handled, not just the nearest, so bodies behind the first one
  // are pushed too.
  for (const eng::RaycastHit& hit : physics.raycastAll(mRay.origin, mRay.direction)) {
    if (!hit.collider) continue;
    // Glass breaks under the ray as under a ball; its fragments take the next pushes.
    if (auto* glass = hit.collider->object().getComponent<CubeTrigger>()) glass->Break();
    // The push is centred on the point where the ray enters, with no extra lift. It is applied on
    // each aiming frame, and those occur only while the finger moves, so a still finger adds no
    // force.
    if (auto* rb = hit.collider->object().getComponent<eng::Rigidbody>())
      rb->addExplosionForce(mExplodeForce, hit.point, mExplodeRadius, 0.0f, eng::ForceMode::Force);
  }
}

void PlayerController::ShotCurrentState() {
  MainUI* ui = MainUI::mInstance;
  // Both stocks are checked whichever shot was fired. They are held at zero even without a UI;
  // only the icon change needs one.
  if (mCurrentConstant <= 0) {
    mCurrentConstant = 0;
    if (ui) showSprite(ui->mCurrentConstantImage, ui->mNoSprite);
  }
  if (mCurrentRay <= 0) {
    mCurrentRay = 0;
    if (ui) showSprite(ui->mCurrentRayImage, ui->mNoSprite);
  }
}

void PlayerController::DeleteBullet() {
  // References to balls that are already gone come back null and are skipped, so the list may hold
  // stale entries until it is cleared here.
  for (auto it = mBullets.rbegin(); it != mBullets.rend(); ++it)
    if (BulletBall* b = it->get()) engine().destroy(&b->object());
  mBullets.clear();
}

}  // namespace crumble
