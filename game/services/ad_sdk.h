// The ad-mediation SDK as the game sees it: a key and an initialisation, a
// banner (created at a place with a background colour, shown, hidden),
// interstitial and rewarded units (load, ready, show), the mediation
// debugger, and the fourteen reports it sends back. Reports may arrive on
// any thread; whoever subscribes moves them to the main thread.
//
// Three implementations: the null SDK (never initialises, nothing is ever
// ready), the desktop's simulated network (simulated_ads.h) and a scripted
// one for tests (below).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/math.h"

namespace crumble {

/// Where the SDK reports to. Any of these may be empty.
struct AdReports {
  using Unit = std::function<void(const std::string& unit)>;
  using Failure = std::function<void(const std::string& unit, int errorCode)>;
  std::function<void()> initialized;
  Unit bannerLoaded;
  Failure bannerLoadFailed;
  Unit interstitialLoaded;
  Failure interstitialLoadFailed;
  Failure interstitialDisplayFailed;
  Unit interstitialHidden;
  Unit rewardedLoaded;
  Failure rewardedLoadFailed;
  Failure rewardedDisplayFailed;
  Unit rewardedDisplayed;
  Unit rewardedClicked;
  Unit rewardedHidden;
  std::function<void(const std::string& unit, const std::string& label, int amount)> rewardedReward;
};

enum class BannerPosition { BottomCenter, TopCenter };

class AdMediationSdk {
 public:
  virtual ~AdMediationSdk() = default;
  /// Replaces the receivers of the reports. Once it returns, no report goes
  /// to the earlier receivers any more (a delivery in progress has finished).
  virtual void subscribe(AdReports reports) {}
  virtual void setSdkKey(const std::string& key) {}
  virtual void initialize() {}
  virtual void createBanner(const std::string& unit, BannerPosition position) {}
  virtual void setBannerBackgroundColor(const std::string& unit, eng::Color color) {}
  virtual void showBanner(const std::string& unit) {}
  virtual void hideBanner(const std::string& unit) {}
  virtual void loadInterstitial(const std::string& unit) {}
  virtual bool isInterstitialReady(const std::string& unit) { return false; }
  virtual void showInterstitial(const std::string& unit) {}
  virtual void loadRewarded(const std::string& unit) {}
  virtual bool isRewardedReady(const std::string& unit) { return false; }
  virtual void showRewarded(const std::string& unit) {}
  virtual void showMediationDebugger() {}
  /// What the back gesture did to the ads.
  enum class Back {
    NoAd,    ///< no ad on screen: the gesture is someone else's
    Closed,  ///< the ad on screen was closed
    Held,    ///< an ad is on screen and may not be closed yet (its countdown)
  };
  /// The back gesture where the system does not give it to the ad itself
  /// (a browser): a full-screen ad on screen is closed if it may be (its
  /// countdown is over).
  virtual Back backGesture() { return Back::NoAd; }
};

/// For tests: records every call, answers "ready" as the test sets it, and
/// sends the reports the test chooses, from a thread of its own, when the
/// test says so. `onShow` reports go out when a unit is shown.
class ScriptedAdSdk : public AdMediationSdk {
 public:
  using Report = std::function<void(const AdReports&)>;

  void subscribe(AdReports reports) override;
  void setSdkKey(const std::string& key) override { record("setSdkKey"); }
  void initialize() override { record("initialize"); }
  void createBanner(const std::string& unit, BannerPosition) override {
    record("createBanner:" + unit);
  }
  void setBannerBackgroundColor(const std::string& unit, eng::Color) override {
    record("setBannerBackgroundColor:" + unit);
  }
  void showBanner(const std::string& unit) override { record("showBanner:" + unit); }
  void hideBanner(const std::string& unit) override { record("hideBanner:" + unit); }
  void loadInterstitial(const std::string& unit) override { record("loadInterstitial:" + unit); }
  bool isInterstitialReady(const std::string& unit) override;
  void showInterstitial(const std::string& unit) override;
  void loadRewarded(const std::string& unit) override { record("loadRewarded:" + unit); }
  bool isRewardedReady(const std::string& unit) override;
  void showRewarded(const std::string& unit) override;
  void showMediationDebugger() override { record("showMediationDebugger"); }

  /// Sends `report` from another thread and waits until it has been handed over.
  void fire(const Report& report);
  /// How many recorded calls start with `prefix`.
  int count(const std::string& prefix) const;

  std::map<std::string, bool> ready;  ///< unit -> ready (read on every ready question)
  std::map<std::string, std::vector<Report>> onShow;
  std::vector<std::string> calls;
  std::thread::id lastDeliveryThread;

 private:
  void record(const std::string& call);
  mutable std::mutex mutex_;
  AdReports reports_;
};

}  // namespace crumble
