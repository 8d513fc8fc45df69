#include "app/game_session.h"

#include <memory>

#include "engine/scene/engine.h"
#include "game/boot/game_scenes.h"
#include "game/services/platform_services.h"
#include "game/services/simulated_ads.h"

namespace crumble {

SimulatedAdNetwork& startServices(eng::Engine& engine) {
  PlatformServices::get().attribution =
      std::make_unique<JsonlAttributionSdk>(engine.dataFolder() / "analytics.jsonl");
  auto network = std::make_unique<SimulatedAdNetwork>(engine);
  SimulatedAdNetwork& ads = *network;
  PlatformServices::get().ads = std::move(network);
  RegisterGameScenes(engine);
  engine.scenes().loadScene(kFirstScene);
  return ads;
}

void stopServices(eng::Engine& engine) {
  engine.scenes().unloadAll();
  PlatformServices::reset();
}

std::string webLinkFor(const std::string& url) {
  const std::string market = "market://details?id=";
  return url.rfind(market, 0) == 0
             ? "https://play.google.com/store/apps/details?id=" + url.substr(market.size())
             : url;
}

}  // namespace crumble
