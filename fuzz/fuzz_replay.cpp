// The replay reader: the header, the events, the pose samples and the
// digest, with the bounds of what a recording can hold.
#include "fuzz/fuzz_common.h"
#include "game/tools/replay_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzzing::text(data, size);
  // The build the input names is taken as this one, so seeds from an older
  // simulation still reach past the header.
  std::string build;
  if (const auto at = text.find("\nbuild "); at != std::string::npos)
    build = text.substr(at + 7, text.find_first_of(" \n", at + 7) - (at + 7));
  std::string why;
  const auto replay = crumble::ParseReplay(text, "fuzz", build, why);
  if (!replay) return 0;
  // What a replay that reads says stays within the bounds.
  if (replay->lastFrame < 0 || replay->lastFrame > crumble::kMaxReplayFrames) __builtin_trap();
  if (replay->values.size() > static_cast<std::size_t>(crumble::kMaxReplayValues)) __builtin_trap();
  return 0;
}
