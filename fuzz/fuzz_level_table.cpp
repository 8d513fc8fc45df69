// The level table text.
#include "fuzz/fuzz_common.h"
#include "game/level/level_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eng::Engine& engine = fuzzing::engine();
  // Made once and kept for the whole run, so ReadConfig also has to cope with a component that
  // read earlier inputs.
  static crumble::LevelConfig* config =
      engine.createObject("Levels")->addComponent<crumble::LevelConfig>();
  config->mLevelConfig = {"fuzz.txt", fuzzing::text(data, size)};
  config->ReadConfig();
  return 0;
}
