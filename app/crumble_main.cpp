// crumble: the game. Opens a window when there is a display (the mouse is
// the finger); with --headless, or without a display, runs the same game
// without one.
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/desktop.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/files.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/boot/game_scenes.h"
#include "game/services/platform_services.h"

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
  if (!opt.dataDir.empty()) eng::setDataFolder(opt.dataDir);
  if (opt.seed) eng::Random::seed(*opt.seed);
  if (opt.level) crumble::BattleController::sStartLevelId = *opt.level;

  eng::Engine engine;
  crumble::PlatformServices::get().attribution =
      std::make_unique<crumble::JsonlAttributionSdk>(engine.dataFolder() / "analytics.jsonl");
  crumble::RegisterGameScenes(engine);
  engine.scenes().loadScene(crumble::kFirstScene);

  bool windowed = false;
  if (!opt.headless) {
    std::string why;
    crumble::DesktopOptions desktop;
    desktop.frames = opt.frames.value_or(0);
    desktop.screenshot = opt.screenshot;
    desktop.debugOverlay = opt.debug;
    windowed = crumble::runDesktop(engine, desktop, why);
    if (!windowed) std::fprintf(stderr, "crumble: %s; running headless\n", why.c_str());
  }
  if (!windowed) {
    if (!opt.screenshot.empty()) std::fprintf(stderr, "crumble: no screenshot without a window\n");
    engine.run(opt.frames.value_or(600), 1.0 / 60.0);
  }
  return 0;
}
