// The rate-the-game prompt after level 4: five stars to tap (each tap is
// reported), a back button, and four or five stars lead to the game's store
// page. It hands the result panel's no-thanks button back when it closes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/ui/widgets.h"
#include "game/boot/id_asset.h"

namespace crumble {

class RateGamePanel : public eng::Behaviour<RateGamePanel> {
 public:
  std::vector<eng::Ref<eng::Image>> mStarList;
  eng::Color mBlueColor{0.0313f, 0.549f, 0.949f, 1};
  eng::Color mGrayColor{0.5843f, 0.5843f, 0.5843f, 1};
  std::shared_ptr<const IDAsset> mIDAsset;
  bool mCanShowNothanks = false;
  int mStar = 5;

  void ShowRateGame();
  void OnClickStar(int star);
  void OnClickSubmit();
  void OnClickBack();

  /// An Android application id: two or more dot-separated parts, each a
  /// letter followed by letters, digits or underscores ("com.crumble.game").
  static bool IsPackageName(const std::string& id);

 protected:
  void start() override { ShowRateGame(); }

 private:
  void HandBackNoThanks();
};

}  // namespace crumble
