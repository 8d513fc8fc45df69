/*
 * Stands in for an ad SDK by logging calls, answering readiness from a table and replaying
 * scripted reports. Showing an ad logs the call, marks the unit as used up and then fires the
 * reports listed for it in onShow.
 */
#include "game/services/ad_sdk.h"

namespace crumble {

void ScriptedAdSdk::subscribe(AdReports reports) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls.push_back("subscribe");
  reports_ = std::move(reports);
}

void ScriptedAdSdk::record(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls.push_back(call);
}

bool ScriptedAdSdk::isInterstitialReady(const std::string& unit) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A unit that was never entered counts as not ready.
  const auto it = ready.find(unit);
  return it != ready.end() && it->second;
}

bool ScriptedAdSdk::isRewardedReady(const std::string& unit) {
  return isInterstitialReady(unit);
}

void ScriptedAdSdk::showInterstitial(const std::string& unit) {
  record("showInterstitial:" + unit);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready[unit] = false;  // a shown ad is used up
  }
  // The lock is released first, because fire() takes the same mutex on another thread and is
  // waited for.
  for (const Report& r : onShow[unit]) fire(r);
}

void ScriptedAdSdk::showRewarded(const std::string& unit) {
  record("showRewarded:" + unit);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready[unit] = false;
  }
  for (const Report& r : onShow[unit]) fire(r);
}

void ScriptedAdSdk::fire(const Report& report) {
  // Each report comes from a fresh thread, never the caller's, and join() makes delivery complete
  // before returning. The mutex is held meanwhile, so a receiver must not call back into a locking
  // method.
  std::thread sender([&] {
    std::lock_guard<std::mutex> lock(mutex_);
    lastDeliveryThread = std::this_thread::get_id();
    report(reports_);
  });
  sender.join();
}

int ScriptedAdSdk::count(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  // Matches only at the start, so "showRewarded:" counts the shows of all units.
  for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
  return n;
}

}  // namespace crumble
