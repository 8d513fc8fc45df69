// Hidden tools for testers. TestManager: eleven quick taps on a hidden
// button open a panel that shows the ball and block physics values and
// writes edited ones back (whole numbers only; nothing is saved). ADTest:
// twenty-one quick taps on another hidden button open the ad SDK's
// mediation debugger.
#pragma once

#include "engine/scene/component.h"
#include "engine/ui/widgets.h"
#include "game/tools/tap_area.h"

namespace crumble {

class TestManager : public eng::Behaviour<TestManager> {
 public:
  eng::Ref<eng::Object> mTestPanel;
  eng::Ref<eng::InputField> mBulletMass;
  eng::Ref<eng::InputField> mBulletSpeed;
  eng::Ref<eng::InputField> mBulletRadius;
  eng::Ref<eng::InputField> mExplodeRadius;
  eng::Ref<eng::InputField> mExplodeForce;
  eng::Ref<eng::InputField> mCubeMass;

  void OnClickTestButton();
  void OpenTestPanel();
  void CloseTestPanel();
  void ChangeBulletMass();
  void ChangeBulletSpeed();
  void ChangeBulletRadius();
  void ChangeExplodeRadius();
  void ChangeExplodeForce();
  void ChangeCubeMass();

 private:
  TapSeries mTaps;
};

class ADTest : public eng::Behaviour<ADTest> {
 public:
  void OnClickADTest();

 private:
  TapSeries mTaps;
};

}  // namespace crumble
