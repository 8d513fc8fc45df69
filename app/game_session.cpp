#include "app/game_session.h"

#include <memory>

#include "engine/core/random.h"
#include "engine/scene/engine.h"
#include "game/boot/game_scenes.h"
#include "game/level/level_config.h"
#include "game/services/platform_services.h"
#include "game/services/simulated_ads.h"

namespace crumble {

SimulatedAdNetwork& startServices(eng::Engine& engine, const std::string& firstScene) {
  PlatformServices::get().attribution =
      std::make_unique<JsonlAttributionSdk>(engine.dataFolder() / "analytics.jsonl");
  // The stand-in network's failures come from the shared generator: a
  // session seeded for a recording fails the same shows again, and two
  // ordinary sessions fail different ones (a fixed seed failed the same show
  // of every session).
  SimulatedAdOptions options;
  options.seed = static_cast<std::uint32_t>(eng::Random::range(0, 1 << 30));
  auto network = std::make_unique<SimulatedAdNetwork>(engine, options);
  SimulatedAdNetwork& ads = *network;
  PlatformServices::get().ads = std::move(network);
  RegisterGameScenes(engine);
  if (firstScene.empty()) {
    engine.scenes().loadScene(kFirstScene);
  } else {
    // The services first, as the first scene would make them: the scene's
    // way back starts the game.
    EnsureServices(engine);
    engine.scenes().loadScene(firstScene);
  }
  return ads;
}

AutoPlayOptions AutoPlayOptionsOf(const Options& opt) {
  AutoPlayOptions options;
  options.levels = opt.levels.value_or(0);
  options.giveUpAfter = opt.giveUp.value_or(0);
  options.takeOffers = !opt.noVideos;
  options.endAtWin = opt.endAtWin;
  if (opt.seed) options.seed = *opt.seed;
  options.pictures = opt.pictures;
  return options;
}

void stopServices(eng::Engine& engine) {
  engine.scenes().unloadAll();
  PlatformServices::reset();
}

std::string CheckStartLevel(eng::Engine& engine, int row) {
  const size_t rows = ReadLevelTable(LevelTableAsset(engine.resources())).size();
  if (row >= 0 && static_cast<size_t>(row) < rows) return {};
  return "--level wants a row of the level table, from 0 to " +
         std::to_string(static_cast<long>(rows) - 1) + " (it has " + std::to_string(rows) +
         " rows), not " + std::to_string(row);
}

void UseSharedTower(eng::Engine& engine, const SharedTower& tower) {
  eng::Resources& content = engine.resources();
  // A name no shipped tower has, so the destroy height added below is its own.
  const std::string name = "SharedTower";
  content.registerText("towers/" + name + ".tower", tower.packed);
  content.registerText("towers/towers.txt", content.loadText("towers/towers.txt").value_or("") +
                                                "\n" + name + "," +
                                                std::to_string(tower.destroyHeight) + "\n");
  content.registerText("levels/levels.txt",
                       "// A shared tower, played on its own.\n1," + name + ",DAEEF6,84AFCD,0\n");
}

std::string webLinkFor(const std::string& url) {
  const std::string market = "market://details?id=";
  return url.rfind(market, 0) == 0
             ? "https://play.google.com/store/apps/details?id=" + url.substr(market.size())
             : url;
}

}  // namespace crumble
