#include "game/services/platform_services.h"

#include <ctime>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace crumble {

PlatformServices& PlatformServices::get() {
  static PlatformServices services;
  return services;
}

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
  for (const auto& [k, v] : params) line["params"][k] = v;
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  if (!out) {
    eng::Log::warning("analytics: cannot append to " + file_.string());
    return;
  }
  out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace crumble
