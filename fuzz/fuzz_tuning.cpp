// The tuning file: "Key = value" lines applied to fields of every kind.
#include <vector>

#include "fuzz/fuzz_common.h"
#include "game/boot/tuning.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::engine();
  const crumble::Tuning tuning(fuzzing::text(data, size), "fuzz");
  float f = 1.0f;
  tuning.Apply("Ball.mass", f, 0.1f, 100.0f);
  // Written as a negated range so that NaN, which fails both comparisons, traps as well.
  if (!(f >= 0.1f && f <= 100.0f) && f != 1.0f) __builtin_trap();
  int i = 25;
  tuning.Apply("BattleController.mLevelCount", i, 0, 100000);
  if (i < 0 || i > 100000) __builtin_trap();
  bool b = true;
  tuning.Apply("BattleController.mJudgeOnHeight", b);
  std::vector<int> list{0, 5, 10};
  tuning.Apply("PlayerController.mTime", list, 0, 100, 3);
  // However many entries the input gives this key, the list must come back with its three
  // elements.
  if (list.size() != 3) __builtin_trap();
  return 0;
}
