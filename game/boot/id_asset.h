// The build's identity asset: version and the identifiers and keys of the
// outside services, read from a small "key = value" text in the content.
// Its keys are settings: nothing here writes them to the log.
#pragma once

#include <memory>
#include <string>

namespace eng {
class Engine;
}

namespace crumble {

struct IDAsset {
  std::string mVersion = "1.0.0";
  std::string mCode = "1024";
  std::string mAndroidID;
  std::string mIOSID;
  std::string mAFKey;
  std::string mMaxKey;
  std::string mAndroidBannerID;
  std::string mAndroidInterID;
  std::string mAndroidRWID;
  std::string mIOSBannerID;
  std::string mIOSInterID;
  std::string mIOSRWID;
  std::string mAPP_ID;
};

/// Reads "member = value" lines ('#' starts a comment). Unknown members and
/// lines without "=" are logged with `source` and their line number and
/// skipped; missing members keep their defaults.
IDAsset ParseIDAsset(const std::string& text, const std::string& source);
/// The shipped asset, "id_asset.txt" in the content folder (defaults when it is missing).
std::shared_ptr<const IDAsset> LoadIDAsset(eng::Engine& engine);

}  // namespace crumble
