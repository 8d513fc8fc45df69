// The tower file decoder: Base64 of gzip, then the block lines.
#include "fuzz/fuzz_common.h"
#include "game/level/tower_builder.h"
#include "game/save/config_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::engine();
  const std::string input = fuzzing::text(data, size);
  std::string plain;
  try {
    plain = crumble::ConfigManager::DecompressString(input);
  } catch (const std::exception&) {
    plain = input;  // the plain block lines are fuzzed too
  }
  for (const crumble::TowerBlock& b : crumble::ParseTowerText(plain, "fuzz"))
    for (float v : b.values)
      if (!(v == v)) __builtin_trap();  // a parsed value is a number
  return 0;
}
