/*
 * Holds the process-wide set of services and writes analytics events to a file, one JSON object
 * per line.
 */
#include "game/services/platform_services.h"

#include <ctime>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/files.h"

namespace crumble {

PlatformServices& PlatformServices::get() {
  static PlatformServices services;
  return services;
}

// Assigning a fresh set destroys the old implementations, so references to them must not be kept
// across this call.
void PlatformServices::reset() {
  get() = PlatformServices{};
}

void JsonlAttributionSdk::logEvent(const std::string& name, const TextMap& params) {
  nlohmann::ordered_json line;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  line["time"] = stamp;
  line["name"] = name;
  line["params"] = nlohmann::ordered_json::object();
  // A key given twice keeps its first place and takes the last value.
  for (const auto& [k, v] : params) line["params"][k] = v;
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  // `replace` turns invalid UTF-8 into a replacement character, where the default handler would
  // throw.
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
  if (const std::string err = eng::appendWhole(file_, text); !err.empty())
    fault_.failed(err);
  else
    fault_.succeeded();
}

}  // namespace crumble
