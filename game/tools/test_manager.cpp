/*
 * Turns a run of quick taps into an open tuning panel and carries numbers between its text fields
 * and the running game's settings. Opening copies the current values into the fields; each Change
 * method reads one field back and writes it to the GameController or to the player's ball
 * templates. Empty references, absent singletons and text that does not parse end in no change.
 */
#include "game/tools/test_manager.h"

#include <optional>

#include "engine/core/parse.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/engine.h"
#include "game/level/game_controller.h"
#include "game/level/tower_setting.h"
#include "game/services/ad_manager.h"
#include "game/services/af_manager.h"
#include "game/shooting/player_controller.h"
#include "game/shooting/projectiles.h"

namespace crumble {

namespace {

/// A field's value: a whole decimal number (white space around it allowed).
std::optional<float> wholeNumber(const eng::Ref<eng::InputField>& field) {
  const eng::InputField* f = field.get();
  if (!f) return std::nullopt;
  const auto v = eng::parseInt32(f->text);
  if (!v) return std::nullopt;
  return static_cast<float>(*v);
}

void fill(const eng::Ref<eng::InputField>& field, float value) {
  if (eng::InputField* f = field.get()) f->text = AFManager::Number(value);
}

// Visits the templates in the player's list and skips empty entries; with no player, nothing runs.
template <class F>
void eachTemplate(F&& f) {
  if (PlayerController* player = PlayerController::mInstance)
    for (const auto& t : player->mBulletTemplate)
      if (BulletBall* ball = t.get()) f(*ball);
}

}  // namespace

// A limit of 10 makes the eleventh tap open the panel. Further quick taps open it again, which
// refills the fields and drops text not yet applied.
void TestManager::OnClickTestButton() {
  if (mTaps.Tap(static_cast<float>(engine().time().time), 10)) OpenTestPanel();
}

void TestManager::OpenTestPanel() {
  if (eng::Object* panel = mTestPanel.get()) panel->setActive(true);
  const GameController* game = GameController::mInstance;
  const PlayerController* player = PlayerController::mInstance;
  // The id is range-checked before it indexes the list; when it fails, the mass and size fields
  // keep their text.
  if (game && player && game->mBulletId >= 0 &&
      game->mBulletId < static_cast<int>(player->mBulletTemplate.size()))
    if (const BulletBall* ball =
            player->mBulletTemplate[static_cast<size_t>(game->mBulletId)].get()) {
      if (const eng::Rigidbody* rb = ball->mRigidbody.get()) fill(mBulletMass, rb->mass());
      // One axis is enough to show, since ChangeBulletRadius sets all three to the same value.
      fill(mBulletRadius, ball->transform().localScale().x);
    }
  if (game) {
    fill(mBulletSpeed, game->mBulletSpeed);
    fill(mExplodeRadius, game->mExplodeRadius);
    fill(mExplodeForce, game->mExplodeForce);
    fill(mCubeMass, game->mCubeMass);
  }
}

void TestManager::CloseTestPanel() {
  if (eng::Object* panel = mTestPanel.get()) panel->setActive(false);
}

void TestManager::ChangeBulletMass() {
  const auto v = wholeNumber(mBulletMass);
  if (!v) return;
  eachTemplate([&](BulletBall& ball) {
    if (eng::Rigidbody* rb = ball.mRigidbody.get()) rb->setMass(*v);
  });
}

void TestManager::ChangeBulletSpeed() {
  const auto v = wholeNumber(mBulletSpeed);
  if (GameController* game = GameController::mInstance; v && game) game->mBulletSpeed = *v;
}

void TestManager::ChangeBulletRadius() {
  const auto v = wholeNumber(mBulletRadius);
  if (!v) return;
  eachTemplate([&](BulletBall& ball) { ball.transform().setLocalScale(eng::Vec3(*v)); });
}

void TestManager::ChangeExplodeRadius() {
  const auto v = wholeNumber(mExplodeRadius);
  if (GameController* game = GameController::mInstance; v && game) game->mExplodeRadius = *v;
}

void TestManager::ChangeExplodeForce() {
  const auto v = wholeNumber(mExplodeForce);
  if (GameController* game = GameController::mInstance; v && game) game->mExplodeForce = *v;
}

// Unlike the other setters, this one also needs a current tower; without it the typed value is
// dropped.
void TestManager::ChangeCubeMass() {
  const auto v = wholeNumber(mCubeMass);
  GameController* game = GameController::mInstance;
  if (v && game && game->mCurrentTower) game->mCubeMass = *v;
}

// The count is separate from TestManager's, so taps on one button do not advance the other.
void ADTest::OnClickADTest() {
  if (mTaps.Tap(static_cast<float>(engine().time().time), 20))
    if (AdManager* ads = AdManager::mInstance) ads->ShowTestSuite();
}

}  // namespace crumble
