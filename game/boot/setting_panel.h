// The pause panel: sound and haptics switches with their indicators, close,
// and restart (a fresh tower of the same level).
#pragma once

#include "engine/scene/component.h"

namespace crumble {

class SettingPanel : public eng::Behaviour<SettingPanel> {
 public:
  eng::Ref<eng::Object> mSoundOn;
  eng::Ref<eng::Object> mSoundOff;
  eng::Ref<eng::Object> mHapticOn;
  eng::Ref<eng::Object> mHapticOff;

  /// Shows the stored sound setting and the haptics gate on the indicators.
  void OpenPanel();
  /// The indicator buttons: each switches its indicators, and the sound
  /// ones also the stored sound setting, the haptic ones the haptics gate.
  void SoundOn();
  void SoundOff();
  void HapticOn();
  void HapticOff();
  void CloseSettingPanel();
  void Restart();
  /// Leaves the level for the workshop (its Back starts the game again at
  /// the same level: a level left unfinished is played again).
  void OpenWorkshop();
};

}  // namespace crumble
