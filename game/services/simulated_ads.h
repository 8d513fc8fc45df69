// The desktop's ad network: a stand-in for the mediation SDK that behaves
// like one. It initialises after a short delay, loads units after a delay,
// fails loads and displays at the rates it is given, and shows its ads on
// screen: a coloured full-screen card with a countdown and a close button
// (the rewarded one reports its reward when the countdown ends), a banner
// strip, and the mediation debugger listing the units and their states.
// Every report leaves from the network's own worker thread, as a real
// SDK's would.
#pragma once

#include <cstdint>
#include <memory>

#include "game/services/ad_sdk.h"

namespace eng {
class Engine;
}

namespace crumble {

struct SimulatedAdOptions {
  double initDelay = 1.0;          ///< seconds of real time until the initialised report
  double loadDelay = 1.5;          ///< seconds of real time a load takes
  double loadFailRate = 0.1;       ///< share of loads that fail
  double displayFailRate = 0.03;   ///< share of shows that fail to display
  double interstitialSeconds = 3;  ///< countdown before an interstitial can be closed
  double rewardedSeconds = 5;      ///< countdown until the reward (then it can be closed)
  bool autoClose = false;          ///< close each ad when its countdown ends (nobody to click)
  std::uint32_t seed = 7;          ///< the failures' random generator (the game draws one)
};

class SimulatedAdNetwork : public AdMediationSdk {
 public:
  /// The ads are drawn as UI of `engine`; calls come from its main thread.
  SimulatedAdNetwork(eng::Engine& engine, SimulatedAdOptions options = {});
  ~SimulatedAdNetwork() override;

  void subscribe(AdReports reports) override;
  void setSdkKey(const std::string& key) override;
  void initialize() override;
  void createBanner(const std::string& unit, BannerPosition position) override;
  void setBannerBackgroundColor(const std::string& unit, eng::Color color) override;
  void showBanner(const std::string& unit) override;
  void hideBanner(const std::string& unit) override;
  void loadInterstitial(const std::string& unit) override;
  bool isInterstitialReady(const std::string& unit) override;
  void showInterstitial(const std::string& unit) override;
  void loadRewarded(const std::string& unit) override;
  bool isRewardedReady(const std::string& unit) override;
  void showRewarded(const std::string& unit) override;
  void showMediationDebugger() override;
  Back backGesture() override;
  /// Main thread: whether ads close themselves when their countdown ends.
  void setAutoClose(bool on);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace crumble
