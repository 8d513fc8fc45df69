#include "game/services/ad_manager.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "game/boot/main_ui.h"
#include "game/save/data_manager.h"
#include "game/save/string_manager.h"
#include "game/services/af_manager.h"
#include "game/services/audio_manager.h"
#include "game/services/platform_services.h"

namespace crumble {

namespace {
constexpr double kAdTimeScale = 0.0001;  // game time almost stops while an ad is up
// Looked up at each use and dereferenced without a test, so the platform's ad service must be in
// place before start() runs with ads on.
AdMediationSdk& sdk() {
  return *PlatformServices::get().ads;
}
}  // namespace

/// What the SDK's reports hold on to: the queue they go through and the
/// service they reach, which only the main thread reads (and clears when the
/// service goes away).
struct AdManager::Link {
  eng::MainThreadQueue* queue = nullptr;
  // Null once the manager is destroyed. Queued reports keep the Link itself alive, so they can
  // still test this.
  AdManager* self = nullptr;
};

// The switches are only ever turned off here, so one set to false beforehand stays false. A blank
// SDK key stops all ads, and a blank unit id stops just its own format. Without an asset, a
// default-built IDAsset supplies the values.
void AdManager::start() {
  const IDAsset none;
  const IDAsset& id = mIDAsset ? *mIDAsset : none;
  if (Trim(id.mMaxKey).empty()) mIsAdsOn = false;
  mAdUnitBanner = Trim(id.mAndroidBannerID);
  mAdUnitInter = Trim(id.mAndroidInterID);
  mAdUnitRW = Trim(id.mAndroidRWID);
  if (mAdUnitBanner.empty()) mIsBannerOn = false;
  if (mAdUnitInter.empty()) mIsInterOn = false;
  if (mAdUnitRW.empty()) mIsRewordOn = false;
  mIsInit = false;
  mIsHasBanner = false;
  InitMax();
}

// With no link the SDK was never subscribed to, so there is nothing to undo.
void AdManager::onDestroy() {
  if (!mLink) return;
  sdk().subscribe({});  // no report reaches the queue after this
  // Reports already queued hold their own reference to the Link; they find a null self and do
  // nothing.
  mLink->self = nullptr;
  mLink.reset();
}

// When ads are off this returns before any SDK call and leaves mLink null, which onDestroy()
// relies on.
void AdManager::InitMax() {
  mIsInit = false;
  mIsHasBanner = false;
  if (!mIsAdsOn) return;
  mLink = std::make_shared<Link>();
  mLink->queue = &engine().mainThread();
  mLink->self = this;
  // Every report is handled on the main thread, in the order it arrived.
  const std::shared_ptr<Link> link = mLink;
  // Wraps a handler for one unit id. The outer function runs on whichever thread the SDK uses and
  // does no more than queue a task with a copy of the id. It captures the link and not `this`,
  // because the SDK may hold it longer than the manager lives.
  auto unit = [link](void (AdManager::*handler)(const std::string&)) {
    return [link, handler](const std::string& u) {
      link->queue->push([link, handler, u] {
        // Tested when the task runs, not when it is queued, since the manager may be destroyed in
        // between.
        if (link->self) (link->self->*handler)(u);
      });
    };
  };
  auto failure = [link](void (AdManager::*handler)(const std::string&, int)) {
    return [link, handler](const std::string& u, int code) {
      link->queue->push([link, handler, u, code] {
        if (link->self) (link->self->*handler)(u, code);
      });
    };
  };
  AdReports reports;
  reports.initialized = [link] {
    link->queue->push([link] {
      if (link->self) link->self->OnSdkInitializedEvent();
    });
  };
  reports.bannerLoaded = unit(&AdManager::OnBannerAdLoadedEvent);
  reports.bannerLoadFailed = failure(&AdManager::OnBannerAdLoadFailedEvent);
  reports.interstitialLoaded = unit(&AdManager::OnInterstitialLoadedEvent);
  reports.interstitialLoadFailed = failure(&AdManager::OnInterstitialFailedEvent);
  reports.interstitialDisplayFailed = failure(&AdManager::InterstitialFailedToDisplayEvent);
  reports.interstitialHidden = unit(&AdManager::OnInterstitialDismissedEvent);
  reports.rewardedLoaded = unit(&AdManager::OnRewardedAdLoadedEvent);
  reports.rewardedLoadFailed = failure(&AdManager::OnRewardedAdFailedEvent);
  reports.rewardedDisplayFailed = failure(&AdManager::OnRewardedAdFailedToDisplayEvent);
  reports.rewardedDisplayed = unit(&AdManager::OnRewardedAdDisplayedEvent);
  reports.rewardedClicked = unit(&AdManager::OnRewardedAdClickedEvent);
  reports.rewardedHidden = unit(&AdManager::OnRewardedAdDismissedEvent);
  reports.rewardedReward = [link](const std::string& u, const std::string& label, int amount) {
    link->queue->push([link, u, label, amount] {
      if (link->self) link->self->OnRewardedAdReceivedRewardEvent(u, label, amount);
    });
  };
  AdMediationSdk& ads = sdk();
  // Subscribing comes before initialize(), otherwise a quick initialised report could be lost and
  // no ad would ever be requested. The key also has to be set by then.
  ads.subscribe(std::move(reports));
  const IDAsset none;
  ads.setSdkKey(Trim((mIDAsset ? *mIDAsset : none).mMaxKey));
  ads.initialize();
}

void AdManager::OnSdkInitializedEvent() {
  eng::Log::warning("AdManager: the ad SDK reports that it is initialised");
  // Until this is set, the show and hide methods refuse to act.
  mIsInit = true;
  if (mIsInterOn) RequestInterstitial();
  if (mIsRewordOn) RequestRewardVideo();
  if (mIsBannerOn) RequestBanner();
}

void AdManager::SetMusicVolume(float volume) {
  if (AudioManager* audio = AudioManager::mInstance)
    if (eng::AudioSource* music = audio->mBGMAudio.get()) music->volume = volume;
}

void AdManager::SetTimeScale(double scale) {
  engine().time().timeScale = scale;
}

// Only the presence of the entry counts, not its value. Without a data manager the answer is
// false, so ads stay on.
bool AdManager::NoAdsBought() const {
  DataManager* data = DataManager::mInstance;
  return data && data->getDataItemDeep("Account.NoAds") != nullptr;
}

// ---------------------------------------------------------------- banner

void AdManager::RequestBanner() {
  // Nothing is shown here; the loaded report calls ShowBanner(), which applies the switches and
  // the purchase.
  sdk().createBanner(mAdUnitBanner, BannerPosition::BottomCenter);
  sdk().setBannerBackgroundColor(mAdUnitBanner, {0, 0, 0, 1});
}

void AdManager::OnBannerAdLoadedEvent(const std::string&) {
  ShowBanner();
}

void AdManager::OnBannerAdLoadFailedEvent(const std::string&, int) {
  // The delay keeps a load that fails at once from turning into a stream of requests.
  invoke([this] { RequestBanner(); }, 10.0);
}

void AdManager::ShowBanner() {
  if (!mIsInit || !mIsAdsOn || !mIsBannerOn || NoAdsBought()) return;
  mIsHasBanner = true;
  sdk().showBanner(mAdUnitBanner);
}

// Unlike ShowBanner(), this does not look at the purchase, so a banner that is already up can
// still be taken down after "Account.NoAds" appears.
void AdManager::HideBanner() {
  if (!mIsInit || !mIsAdsOn || !mIsBannerOn) return;
  mIsHasBanner = false;
  sdk().hideBanner(mAdUnitBanner);
}

// ---------------------------------------------------------------- interstitial

void AdManager::RequestInterstitial() {
  sdk().loadInterstitial(mAdUnitInter);
}

void AdManager::OnInterstitialLoadedEvent(const std::string&) {}

void AdManager::OnInterstitialFailedEvent(const std::string&, int) {
  SetTimeScale(1.0);
  invoke([this] { RequestInterstitial(); }, 10.0);
}

// ShowInterstitials() has already slowed time and muted the music, and no hidden report can be
// counted on for an ad that never appeared, so both are restored here.
void AdManager::InterstitialFailedToDisplayEvent(const std::string&, int) {
  SetTimeScale(1.0);
  SetMusicVolume(1.0f);  // the ad never came up: the music comes back with the game
  RequestInterstitial();
}

void AdManager::OnInterstitialDismissedEvent(const std::string&) {
  SetTimeScale(1.0);
  SetMusicVolume(1.0f);
  RequestInterstitial();
}

void AdManager::ShowInterstitials() {
  if (!mIsInit || !mIsAdsOn || !mIsInterOn || mIsBlockInter) {
    // Calls refused for another reason, such as ads being off, clear the block as well.
    mIsBlockInter = false;  // the request after a rewarded video lifts the block
    return;
  }
  if (NoAdsBought()) return;
  const float now = static_cast<float>(engine().time().time);
  // With the default of 30 and the last ad at 100, a call at 120 is refused and one at 130 goes
  // on. mAdsPlayTime starts at 0, so the first 30 of engine time are covered too.
  if (now - mAdsPlayTime < mAdsCD) return;
  if (!sdk().isInterstitialReady(mAdUnitInter)) return;
  mAdsPlayTime = now;
  // Reports of this ad are queued, so on the main thread their handlers run after this method has
  // set both the time scale and the volume; a failure reported during the show call cannot be
  // overwritten by the mute.
  SetTimeScale(kAdTimeScale);
  sdk().showInterstitial(mAdUnitInter);
  SetMusicVolume(0.0f);
  if (MainUI::mInstance)
    if (AFManager* af = AFManager::mInstance)
      af->Tracking_RichEvent("qtbx_Ad_Inter ", "Stage", MainUI::StageText());
}

// ---------------------------------------------------------------- rewarded

void AdManager::RequestRewardVideo() {
  sdk().loadRewarded(mAdUnitRW);
}

void AdManager::OnRewardedAdLoadedEvent(const std::string&) {}
void AdManager::OnRewardedAdDisplayedEvent(const std::string&) {}
void AdManager::OnRewardedAdClickedEvent(const std::string&) {}

void AdManager::OnRewardedAdFailedEvent(const std::string&, int) {
  SetTimeScale(1.0);
  invoke([this] { RequestRewardVideo(); }, 3.0);
}

void AdManager::OnRewardedAdFailedToDisplayEvent(const std::string&, int) {
  mRewardedShowing = false;
  SetTimeScale(1.0);
  SetMusicVolume(1.0f);  // as for interstitials: no ad is up, the music plays again
  RequestRewardVideo();
  // The player tapped for a video and none came: the request fails, so the
  // caller can say so (without it the tap did nothing at all).
  if (videoPlayFailed) {
    const VideoPlayFailed fail = videoPlayFailed;
    videoPlaySuccess = nullptr;
    videoPlayFailed = nullptr;
    videoPlayClose = nullptr;
    fail();
  }
}

void AdManager::OnRewardedAdDismissedEvent(const std::string&) {
  ++mRewardedClosed;
  mRewardedShowing = false;
  SetTimeScale(1.0);
  RequestRewardVideo();
  SetMusicVolume(1.0f);
  if (videoPlayClose) {
    const VideoPlayClose close = videoPlayClose;  // the action may start a new request
    close();
  }
}

void AdManager::OnRewardedAdReceivedRewardEvent(const std::string&, const std::string&, int) {
  if (videoPlaySuccess) {
    // Runs from a copy because the action may call ShowRewardVideo(), which would replace the
    // function while it is executing. The label and amount are ignored; the action itself decides
    // what is given.
    const VideoPlaySuccess success = videoPlaySuccess;
    success();
  }
}

void AdManager::ShowRewardVideo(VideoPlaySuccess success, VideoPlayFailed failed,
                                VideoPlayClose close, const std::string&) {
  // A video still up (its screen may be gone, its close not yet reported)
  // keeps the actions it was shown for: a second request meanwhile would
  // take its close, and its reward would pay for something else.
  if (mRewardedShowing) {
    if (failed) failed();
    return;
  }
  videoPlaySuccess = std::move(success);
  videoPlayFailed = std::move(failed);
  videoPlayClose = std::move(close);
  if (mIsInit && mIsAdsOn && mIsRewordOn && sdk().isRewardedReady(mAdUnitRW)) {
    mAdsPlayTime = static_cast<float>(engine().time().time);
    SetMusicVolume(0.0f);
    SetTimeScale(kAdTimeScale);
    ++mRewardedShown;
    mRewardedShowing = true;  // before the show: its failure may be reported at once
    sdk().showRewarded(mAdUnitRW);
    if (AFManager* af = AFManager::mInstance)
      af->Tracking_RichEvent("qtbx_Ad_reward", "Stage", MainUI::StageText());
    mIsBlockInter = true;
    return;
  }
  if (videoPlayFailed) {
    const VideoPlayFailed fail = videoPlayFailed;
    fail();
  }
}

// Applies the same test as ShowRewardVideo(), so a button can be offered only when a tap would
// reach the SDK.
bool AdManager::HaveRewardVideo() {
  return mIsInit && mIsAdsOn && mIsRewordOn && sdk().isRewardedReady(mAdUnitRW);
}

void AdManager::ShowTestSuite() {
  sdk().showMediationDebugger();
}

}  // namespace crumble
