/*
 * Light and medium requests each pass the shared on/off gate and then their own cool-down, which
 * compares the engine's time with the last accepted request. The gate is loaded from the account
 * at start and written back when the player switches it. The test panel turns its text fields into
 * two number lists.
 */
#include "game/services/vibrate.h"

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/scene/engine.h"
#include "game/save/account_values.h"
#include "game/save/data_manager.h"

namespace crumble {

bool VibrateManager::VibrateLight() {
  if (!mIsVibrateOn) return false;
  const float now = static_cast<float>(engine().time().time);
  // A refused request leaves the stamp alone, so a steady stream still gets through about every
  // 0.2 s with the default cool-down instead of being held off for good.
  if (now - mLastLightVibrateTime < mLightCD) return false;
  mLastLightVibrateTime = now;
  return true;
}

bool VibrateManager::VibrateMedium() {
  if (!mIsVibrateOn) return false;
  const float now = static_cast<float>(engine().time().time);
  if (now - mLastMediumVibrateTime < mMediumCD) return false;
  mLastMediumVibrateTime = now;
  return true;
}

void VibrateManager::UpdateVibrateSetting() {
  if (DataManager::mInstance) mIsVibrateOn = ReadAccountBool("Account.VibrateOn");
}

void VibrateManager::SetVibrateOn(bool on) {
  mIsVibrateOn = on;
  // The gate has already changed here, so without a data manager the choice still works but is not
  // stored.
  if (!DataManager::mInstance) return;
  WriteAccountBool("Account.VibrateOn", on);
  SaveAccountArchive();
}

void VibratePanel::OnCustomImpact() {
  mLastTimings.clear();
  mLastAmplitudes.clear();
  // Empty and unreadable fields add no entry, so later values move up: fields "10", "", "30" give
  // {10, 30}. The two lists can therefore differ in length.
  for (size_t i = 0; i < mPatternList.size(); ++i) {
    const eng::InputField* f = mPatternList[i].get();
    if (!f || f->text.empty()) continue;
    if (const auto v = eng::parseInteger(f->text))
      mLastTimings.push_back(*v);
    else
      eng::Log::warning("vibration pattern field " + std::to_string(i + 1) + " \"" + f->text +
                        "\" is not a whole number; skipped");
  }
  for (size_t i = 0; i < mamplitudesList.size(); ++i) {
    const eng::InputField* f = mamplitudesList[i].get();
    if (!f || f->text.empty()) continue;
    if (const auto v = eng::parseInt32(f->text))
      mLastAmplitudes.push_back(*v);
    else
      eng::Log::warning("vibration amplitude field " + std::to_string(i + 1) + " \"" + f->text +
                        "\" is not a whole number in range; skipped");
  }
}

void VibrateTest::OnClickADTest() {
  if (mTaps.Tap(static_cast<float>(engine().time().time), 10))
    if (eng::Object* panel = mVibratePanel.get()) panel->setActive(true);
}

}  // namespace crumble
