// Haptics: light and medium requests behind an on/off gate (the player's
// choice, kept in the account) and their own cool-downs (bookkeeping only:
// nothing reaches a vibrator), the hidden test
// panel that reads a custom waveform, and its eleven-tap trigger.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"
#include "game/tools/tap_area.h"

namespace crumble {

class VibrateManager : public eng::Behaviour<VibrateManager>,
                       public eng::SingleInstance<VibrateManager> {
 public:
  bool mIsVibrateOn = true;
  float mLightCD = 0.2f;
  float mLastLightVibrateTime = 0.0f;
  float mMediumCD = 0.5f;
  float mLastMediumVibrateTime = 0.0f;

  /// True when accepted (for tests; the game ignores it).
  bool VibrateLight();
  bool VibrateMedium();
  void VibrateHeavy() {}
  /// Takes the stored choice ("Account.VibrateOn") into the gate; runs at start.
  void UpdateVibrateSetting();
  /// The settings switch: opens or closes the gate and stores the choice.
  void SetVibrateOn(bool on);

 protected:
  void start() override { UpdateVibrateSetting(); }
};

class VibratePanel : public eng::Behaviour<VibratePanel> {
 public:
  std::vector<eng::Ref<eng::InputField>> mPatternList;
  std::vector<eng::Ref<eng::InputField>> mamplitudesList;

  void OnSelection() {}
  void OnSuccess() {}
  void OnWarning() {}
  void OnFailure() {}
  void OnLightImpact() {}
  void OnMediumImpact() {}
  void OnHeavyImpact() {}
  void OnRigidImpact() {}
  void OnSoftImpact() {}
  void OnCustomImpact();

  /// The lists the last OnCustomImpact read (for tests).
  std::vector<std::int64_t> mLastTimings;
  std::vector<std::int32_t> mLastAmplitudes;
};

class VibrateTest : public eng::Behaviour<VibrateTest> {
 public:
  eng::Ref<eng::Object> mVibratePanel;
  void OnClickADTest();

 private:
  TapSeries mTaps;
};

}  // namespace crumble
