/*
 * Sets up a data folder from a replay's values, then feeds the recorded input to a running engine.
 * PrepareReplayFolder writes the saves with a short-lived engine of its own; SessionReplayer works
 * on the engine it is given, where beforeFrame has to run ahead of each frame.
 */
#include "game/tools/replay_player.h"

#include "engine/scene/engine.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"
#include "game/tools/replay_recorder.h"

namespace crumble {

bool PrepareReplayFolder(const Replay& replay, const std::filesystem::path& folder,
                         std::string& why) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  eng::Engine engine(eng::EngineConfig{folder, {}});
  DataManager* data = StartSaveServices(engine);
  if (!data) {
    why = "the replay's account could not be made in " + folder.string();
    return false;
  }
  bool audio = false;
  for (const auto& [key, value] : replay.values) {
    data->AddData(key, value, "");
    audio |= key == "Audio.AudioOn";
  }
  std::string err = data->SaveDataItemNow("Account", "Account.dat");
  if (err.empty() && audio) err = data->SaveDataItemNow("Audio", "Audio.dat");
  if (!err.empty()) {
    why = err;
    return false;
  }
  return true;
}

// Keeps a reference to `replay`, which must outlive this object. The event counts are cleared
// here, so that a digest covers this run alone.
SessionReplayer::SessionReplayer(eng::Engine& engine, const Replay& replay, bool verify)
    : engine_(engine), replay_(replay), verify_(verify) {
  CountEvents();
  engine_.input().setScreenSize(replay.screen);
}

bool SessionReplayer::beforeFrame() {
  const int frame = static_cast<int>(engine_.time().frameCount);
  // A finished recording stops where its digest was taken; an unfinished one
  // plays through the last frame it speaks of.
  const int stopAt = replay_.digest ? replay_.digest->frames : replay_.lastFrame + 1;
  // A digest with frames=600 makes frame 599 the last one fed; an unfinished recording whose
  // lastFrame is 600 still plays frame 600.
  if (frame >= stopAt) return false;
  const auto [from, to] = replay_.events.equal_range(frame);
  for (auto it = from; it != to; ++it) engine_.input().apply(it->second);
  if (verify_ && firstDifference_ < 0)
    if (const auto it = replay_.poses.find(frame);
        it != replay_.poses.end() && it->second != PoseHash())
      firstDifference_ = frame;
  return true;
}

}  // namespace crumble
