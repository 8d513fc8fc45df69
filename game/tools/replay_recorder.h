// Recording a play session into a replay file (replay_format.h), and the
// digest a session ends with. The recorder writes as the game runs; lines
// are written whole and reach the disk every second of play and at exit, so
// a crash leaves a playable file without its digest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/tools/replay_format.h"

namespace eng {
class Engine;
}

namespace crumble {

/// A hash of the current tower's block poses (0 without a tower).
std::uint32_t PoseHash();
/// The digest of the running game at frame `frames`; needs CountEvents.
ReplayDigest CurrentDigest(int frames);
/// From now on, counts the analytics events the game sends (for the digest).
void CountEvents();

class SessionRecorder {
 public:
  /// Records into `file`; `seed` is what the shared generator was seeded with.
  SessionRecorder(eng::Engine& engine, std::filesystem::path file, std::uint32_t seed, int row,
                  bool adsAutoClose);
  ~SessionRecorder();
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;
  /// Empty, or why the file cannot be written.
  const std::string& error() const { return error_; }
  /// Before each frame: the header once the account is loaded, pose samples.
  void beforeFrame();
  /// Whether the ads close themselves (said in the header, written at the first frame).
  void setAdsAutoClose(bool on) { adsAutoClose_ = on; }
  /// The digest and the checksum; the file is complete.
  void finish();

 private:
  void write(const std::string& line);
  void header();
  eng::Engine& engine_;
  std::ofstream out_;
  std::string error_;
  std::uint32_t seed_;
  int row_;
  bool adsAutoClose_;
  bool headed_ = false;
  std::vector<std::string> waiting_;  // events before the header
  std::uint32_t crc_ = 0;
  double lastFlush_ = 0;
  bool finished_ = false;
};

}  // namespace crumble
