#include "game/boot/id_asset.h"

#include <algorithm>
#include <map>

#include "engine/core/log.h"
#include "game/save/string_manager.h"
#include "game/save/text_codec.h"

namespace crumble {

IDAsset ParseIDAsset(const std::string& text, const std::string& source) {
  IDAsset asset;
  const std::map<std::string, std::string IDAsset::*> members = {
      {"mVersion", &IDAsset::mVersion},
      {"mCode", &IDAsset::mCode},
      {"mAndroidID", &IDAsset::mAndroidID},
      {"mIOSID", &IDAsset::mIOSID},
      {"mAFKey", &IDAsset::mAFKey},
      {"mMaxKey", &IDAsset::mMaxKey},
      {"mAndroidBannerID", &IDAsset::mAndroidBannerID},
      {"mAndroidInterID", &IDAsset::mAndroidInterID},
      {"mAndroidRWID", &IDAsset::mAndroidRWID},
      {"mIOSBannerID", &IDAsset::mIOSBannerID},
      {"mIOSInterID", &IDAsset::mIOSInterID},
      {"mIOSRWID", &IDAsset::mIOSRWID},
      {"mAPP_ID", &IDAsset::mAPP_ID},
  };
  const auto lines = StringManager::getAllLine(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      eng::Log::warning(source + " line " + std::to_string(n + 1) + ": no \"=\", skipped");
      continue;
    }
    const std::string key = Trim(line.substr(0, eq));
    const auto it = members.find(key);
    if (it == members.end()) {
      eng::Log::warning(source + " line " + std::to_string(n + 1) + ": unknown member \"" + key +
                        "\", skipped");
      continue;
    }
    // Values are kept as written (readers trim where they need to), but only
    // printable UTF-8 text: a key or an id has no control characters.
    std::string value = line.substr(eq + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    const bool control = std::any_of(value.begin(), value.end(), [](char c) {
      return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
    });
    if (control || !IsValidUtf8(value)) {
      eng::Log::warning(source + " line " + std::to_string(n + 1) + ": the value of " + key +
                        " is not printable text, skipped");
      continue;
    }
    asset.*(it->second) = value;
  }
  return asset;
}

}  // namespace crumble
