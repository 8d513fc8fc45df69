// crumble: the game. Opens a window when there is a display (the mouse is
// the finger); with --headless, or without a display, runs the same game
// without one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/command_line.h"
#include "app/desktop.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/files.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/boot/game_scenes.h"
#include "game/services/platform_services.h"
#include "game/services/simulated_ads.h"
#include "game/tools/autoplay.h"

int main(int argc, char** argv) {
  const crumble::ParseResult parsed = crumble::parseCommandLine(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "crumble: %s\n%s", parsed.error.c_str(), crumble::usage().c_str());
    return 2;
  }
  const crumble::Options& opt = parsed.options;
  if (opt.help) {
    std::fputs(crumble::usage().c_str(), stdout);
    return 0;
  }
  // The console shows warnings and errors; --debug shows the diagnostic lines too.
  eng::Log::setEchoLevel(opt.debug ? eng::LogLevel::Info : eng::LogLevel::Warning);
  if (!opt.dataDir.empty()) eng::setDataFolder(opt.dataDir);
  if (opt.seed) eng::Random::seed(*opt.seed);
  if (opt.level) crumble::BattleController::sStartLevelId = *opt.level;

  eng::Engine engine;
  crumble::PlatformServices::get().attribution =
      std::make_unique<crumble::JsonlAttributionSdk>(engine.dataFolder() / "analytics.jsonl");
  // The stand-in ad network; without a window nobody can close an ad, so
  // each closes itself when its countdown ends.
  auto network = std::make_unique<crumble::SimulatedAdNetwork>(engine);
  crumble::SimulatedAdNetwork& ads = *network;
  crumble::PlatformServices::get().ads = std::move(network);
  crumble::RegisterGameScenes(engine);
  engine.scenes().loadScene(crumble::kFirstScene);

  std::unique_ptr<crumble::AutoPlayer> autoplay;
  if (opt.autoplay) {
    crumble::AutoPlayOptions play;
    play.levels = opt.levels.value_or(0);
    if (opt.seed) play.seed = *opt.seed;
    play.pictures = opt.pictures;
    if (!play.pictures.empty()) std::filesystem::create_directories(play.pictures);
    autoplay = std::make_unique<crumble::AutoPlayer>(engine, play);
  }
  const double began = eng::secondsNow();

  bool windowed = false;
  if (!opt.headless) {
    std::string why;
    crumble::DesktopOptions desktop;
    desktop.frames = opt.frames.value_or(0);
    desktop.screenshot = opt.screenshot;
    desktop.debugOverlay = opt.debug;
    if (autoplay)
      desktop.beforeFrame = [&] {
        autoplay->beforeFrame();
        return !autoplay->finished();
      };
    windowed = crumble::runDesktop(engine, desktop, why);
    if (!windowed) std::fprintf(stderr, "crumble: %s; running headless\n", why.c_str());
  }
  if (!windowed) {
    ads.setAutoClose(true);
    if (!opt.screenshot.empty()) std::fprintf(stderr, "crumble: no screenshot without a window\n");
    // As fast as the machine goes: game time is the frames' time, not the clock's.
    const int frames = opt.frames.value_or(autoplay ? 0 : 600);
    for (int f = 0; frames == 0 || f < frames; ++f) {
      if (autoplay) {
        autoplay->beforeFrame();
        if (autoplay->finished()) break;
      }
      engine.step(1.0 / 60.0);
    }
  }
  if (autoplay) autoplay->printSummary(eng::secondsNow() - began);
  engine.scenes().unloadAll();  // the services let go of the SDKs first
  crumble::PlatformServices::reset();
  return 0;
}
