// The ad service: starts the mediation SDK with the identity asset's key,
// keeps a banner, an interstitial and a rewarded video loaded (retrying
// after failures), and shows full-screen ads with game time almost stopped
// and the music silent. Interstitials keep a cool-down and give way once
// after every rewarded video; "Account.NoAds" stops banners and
// interstitials. The SDK's reports may come from any thread: they are all
// handled on the main thread, through the engine's main-thread queue.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "game/boot/id_asset.h"

namespace crumble {

class AdManager : public eng::Behaviour<AdManager>, public eng::SingleInstance<AdManager> {
 public:
  using VideoPlaySuccess = std::function<void()>;
  using VideoPlayFailed = std::function<void()>;
  using VideoPlayClose = std::function<void()>;

  std::shared_ptr<const IDAsset> mIDAsset;
  bool mIsAdsOn = true;
  bool mIsBannerOn = true;
  bool mIsInterOn = true;
  bool mIsRewordOn = true;
  float mAdsPlayTime = 0.0f;
  float mAdsCD = 30.0f;
  std::chrono::system_clock::time_point mLastFreeVideoTime = std::chrono::system_clock::now();
  bool mIsBlockInter = false;
  VideoPlaySuccess videoPlaySuccess;
  VideoPlayFailed videoPlayFailed;
  VideoPlayClose videoPlayClose;

  void ShowInterstitials();
  void ShowRewardVideo(VideoPlaySuccess success, VideoPlayFailed failed, VideoPlayClose close,
                       const std::string& ad_type);
  bool HaveRewardVideo();
  void ShowTestSuite();
  void RequestBanner();
  void ShowBanner();
  void HideBanner();
  bool HaveBanner() const { return mIsHasBanner; }
  void NoAds() { HideBanner(); }
  void DestroyBannerAndInterstitial() { HideBanner(); }
  void RequestInterstitial();

  /// Initialised by the SDK's report (tests and the debugger read it).
  bool IsInit() const { return mIsInit; }
  /// Rewarded videos shown, and closed, so far (for the rule checks: which
  /// grant a closed video paid for).
  int RewardedShown() const { return mRewardedShown; }
  int RewardedClosed() const { return mRewardedClosed; }

 protected:
  void start() override;
  void onDestroy() override;

 private:
  struct Link;
  void InitMax();
  void RequestRewardVideo();
  void OnSdkInitializedEvent();
  void OnBannerAdLoadedEvent(const std::string& adUnitId);
  void OnBannerAdLoadFailedEvent(const std::string& adUnitId, int errorCode);
  void OnInterstitialLoadedEvent(const std::string& adUnitId);
  void OnInterstitialFailedEvent(const std::string& adUnitId, int errorCode);
  void InterstitialFailedToDisplayEvent(const std::string& adUnitId, int errorCode);
  void OnInterstitialDismissedEvent(const std::string& adUnitId);
  void OnRewardedAdLoadedEvent(const std::string& adUnitId);
  void OnRewardedAdFailedEvent(const std::string& adUnitId, int errorCode);
  void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, int errorCode);
  void OnRewardedAdDisplayedEvent(const std::string& adUnitId);
  void OnRewardedAdClickedEvent(const std::string& adUnitId);
  void OnRewardedAdDismissedEvent(const std::string& adUnitId);
  void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const std::string& label,
                                       int amount);
  /// Full-screen ad up (0) or gone (1): the music's volume.
  void SetMusicVolume(float volume);
  void SetTimeScale(double scale);
  bool NoAdsBought() const;

  bool mIsInit = false;
  bool mIsHasBanner = false;
  int mRewardedShown = 0;
  int mRewardedClosed = 0;
  bool mRewardedShowing = false;  ///< shown, and neither closed nor failed yet
  std::string mAdUnitInter;
  std::string mAdUnitRW;
  std::string mAdUnitBanner;
  std::shared_ptr<Link> mLink;
};

}  // namespace crumble
