/*
 * Turns the "key = value" text of the identity asset into an IDAsset by looking each key up in a
 * table of member pointers. A rejected line is logged and skipped, so one bad entry leaves the
 * rest usable.
 */
#include "game/boot/id_asset.h"

#include <algorithm>
#include <map>

#include "engine/core/log.h"
#include "engine/scene/engine.h"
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
  ForEachKeyValue(text, source, [&](const std::string& key, const std::string& written, int line) {
    const auto it = members.find(key);
    if (it == members.end()) {
      eng::Log::warning(source + " line " + std::to_string(line) + ": unknown member \"" + key +
                        "\", skipped");
      return;
    }
    // Values are kept as written (readers trim where they need to), but only
    // printable UTF-8 text: a key or an id has no control characters.
    std::string value = written;
    // Takes off one space only, the one usually written after "=": two spaces before a value leave
    // one in it.
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    // The cast matters where char is signed: bytes of multi-byte UTF-8 text would be negative
    // there and would pass for control characters.
    const bool control = std::any_of(value.begin(), value.end(), [](char c) {
      return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
    });
    if (control || !IsValidUtf8(value)) {
      eng::Log::warning(source + " line " + std::to_string(line) + ": the value of " + key +
                        " is not printable text, skipped");
      return;
    }
    // A later line for the same key overwrites the earlier one.
    asset.*(it->second) = value;
  });
  return asset;
}

std::shared_ptr<const IDAsset> LoadIDAsset(eng::Engine& engine) {
  // A missing file is parsed as empty text, so callers get the defaults and not a null pointer.
  const std::string text = engine.resources().loadText("id_asset.txt").value_or("");
  return std::make_shared<IDAsset>(ParseIDAsset(text, "id_asset.txt"));
}

}  // namespace crumble
