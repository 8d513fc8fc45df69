// Playing a replay back (replay_format.h): a fresh data folder of its own
// with the account and sound setting of the header, then the recorded input
// fed at its frames, and the pose samples compared when verifying.
#pragma once

#include <filesystem>
#include <string>

#include "game/tools/replay_format.h"

namespace eng {
class Engine;
}

namespace crumble {

/// Prepares a fresh data folder for a replay: the account and the sound
/// setting as the header has them.
bool PrepareReplayFolder(const Replay& replay, const std::filesystem::path& folder,
                         std::string& why);

class SessionReplayer {
 public:
  SessionReplayer(eng::Engine& engine, const Replay& replay, bool verify);
  /// Before each frame: that frame's events, and the pose check. False once
  /// the recording's last frame has been played.
  bool beforeFrame();
  /// The first frame whose pose sample differed, or -1.
  int firstDifference() const { return firstDifference_; }
  const Replay& replay() const { return replay_; }

 private:
  eng::Engine& engine_;
  const Replay& replay_;
  bool verify_;
  int firstDifference_ = -1;
};

}  // namespace crumble
