// crumble: the game. Until the game's scenes exist this runs the headless
// demo scene and prints what happened.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/files.h"
#include "engine/scene/engine.h"
#include "game/boot/demo_scene.h"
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

  eng::Engine engine;
  crumble::PlatformServices::get().attribution =
      std::make_unique<crumble::JsonlAttributionSdk>(engine.dataFolder() / "analytics.jsonl");
  const crumble::DemoReport report = crumble::runDemo(engine, opt.frames.value_or(600));
  std::printf("%s\n", crumble::describe(report).c_str());
  return 0;
}
