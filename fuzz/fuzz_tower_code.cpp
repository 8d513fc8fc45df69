// The share-code reader: version, checksum, Base64url, gzip, then the block
// lines. A code it takes codes back to a code it takes, with the same tower.
#include "fuzz/fuzz_common.h"
#include "game/level/tower_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::engine();
  std::string why;
  const auto tower = crumble::DecodeTowerCode(fuzzing::text(data, size), why);
  if (!tower) {
    if (why.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  const auto again = crumble::EncodeTowerCode(tower->text, tower->destroyHeight, why);
  if (!again) __builtin_trap();
  const auto back = crumble::DecodeTowerCode(*again, why);
  if (!back || back->blocks != tower->blocks || back->destroyHeight != tower->destroyHeight)
    __builtin_trap();
  return 0;
}
