// The identity asset ("member = value" lines).
#include "fuzz/fuzz_common.h"
#include "game/boot/id_asset.h"
#include "game/save/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::engine();
  const crumble::IDAsset asset = crumble::ParseIDAsset(fuzzing::text(data, size), "fuzz.txt");
  // Whatever bytes come in, both fields must come out as valid UTF-8; the trap turns a breach into
  // a crash.
  if (!crumble::IsValidUtf8(asset.mMaxKey) || !crumble::IsValidUtf8(asset.mAPP_ID))
    __builtin_trap();
  return 0;
}
