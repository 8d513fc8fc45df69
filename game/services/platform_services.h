// The outside world the game talks to, behind seams chosen once in main():
// the install-attribution analytics SDK, the ad-mediation SDK (ad_sdk.h),
// the social SDK and the phone's bridge (send the app to the background,
// open a store page). Each has a
// null default, so callers never check, a desktop implementation and, for
// the analytics SDK, a recording one for tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/fault_log.h"
#include "game/services/ad_sdk.h"

namespace crumble {

using TextMap = std::vector<std::pair<std::string, std::string>>;  // keeps insertion order

class AttributionSdk {
 public:
  virtual ~AttributionSdk() = default;
  virtual void setDeveloperKey(const std::string& key) {}
  virtual void requestConversionData() {}
  virtual void reportLaunch() {}
  virtual void setAppId(const std::string& appId) {}
  virtual void start(const std::string& key, const std::string& callbackReceiver) {}
  virtual void logEvent(const std::string& name, const TextMap& params) {}
};

/// Appends every event as one JSON line (time, name, parameters in order) to
/// a file, each in one write: an event that does not fit (a full disk) is
/// lost whole, never torn, and the log says once that events are being lost.
class JsonlAttributionSdk : public AttributionSdk {
 public:
  explicit JsonlAttributionSdk(std::filesystem::path file)
      : file_(std::move(file)),
        fault_("writing analytics events to " + file_.string() + " (events are being lost)",
               eng::LogLevel::Warning) {}
  void logEvent(const std::string& name, const TextMap& params) override;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  eng::FaultLog fault_;
};

/// Records every call in order, for tests. Keys are recorded as "<key>", never their text.
class RecordingAttributionSdk : public AttributionSdk {
 public:
  struct Event {
    std::string name;
    TextMap params;
  };
  void setDeveloperKey(const std::string& key) override { calls.push_back("setDeveloperKey"); }
  void requestConversionData() override { calls.push_back("requestConversionData"); }
  void reportLaunch() override { calls.push_back("reportLaunch"); }
  void setAppId(const std::string& appId) override { calls.push_back("setAppId:" + appId); }
  void start(const std::string& key, const std::string& receiver) override {
    calls.push_back("start:" + receiver);
  }
  void logEvent(const std::string& name, const TextMap& params) override {
    calls.push_back("logEvent:" + name);
    events.push_back({name, params});
  }
  std::vector<std::string> calls;
  std::vector<Event> events;
};

class SocialSdk {
 public:
  virtual ~SocialSdk() = default;
  virtual void init() {}
};

class PlatformBridge {
 public:
  virtual ~PlatformBridge() = default;
  /// The activity's moveTaskToBack(true): the app leaves the screen, it does not quit.
  virtual void moveTaskToBack() {}
  virtual void openUrl(const std::string& url) {}
};

struct PlatformServices {
  std::unique_ptr<AttributionSdk> attribution = std::make_unique<AttributionSdk>();
  std::unique_ptr<AdMediationSdk> ads = std::make_unique<AdMediationSdk>();
  std::unique_ptr<SocialSdk> social = std::make_unique<SocialSdk>();
  std::unique_ptr<PlatformBridge> bridge = std::make_unique<PlatformBridge>();

  static PlatformServices& get();
  /// Back to the null services (tests).
  static void reset();
};

}  // namespace crumble
