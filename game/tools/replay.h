// A play session in a small text file, and that file played back.
//
// The recorder writes, as the game runs: a header (format version, build,
// seed, starting row, the account's values, the fixed frame step, the
// screen, the ad network's settings), then every input event with the frame
// it belongs to, a hash of the tower's block poses every few frames, and at
// the end a digest of the session (shots, stars, destroy rate, the analytics
// events, the final poses) with a checksum of the whole file. Lines are
// written whole and flushed every second and at exit, so a crash leaves a
// playable file without its digest.
//
// The player reads such a file (refusing one that is damaged, cut short, of
// another format or of another build), starts the game from the header on a
// fresh data folder of its own, feeds the events at their frames and makes
// the same digest; verifying compares the pose samples and the digest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/input.h"

namespace eng {
class Engine;
}

namespace crumble {

/// The replay format this build writes and reads.
inline constexpr int kReplayFormat = 1;
/// The game's simulation as replays know it. Raise it with any change that
/// alters what a session does (physics, tuning, content, game rules), and
/// record the shipped replays again.
inline constexpr const char* kSimulationRevision = "3";
/// Frames between two pose samples.
inline constexpr int kPoseEvery = 6;

/// What a session did, in a form two runs can compare.
struct ReplayDigest {
  int frames = 0;
  int shots = 0;
  int stars = 0;
  float destroyRate = 0.0f;
  std::map<std::string, int> events;  ///< analytics event name -> count
  std::uint32_t poses = 0;            ///< the tower's final block poses
  std::string text() const;
  bool operator==(const ReplayDigest&) const = default;
};

struct Replay {
  std::string build;
  std::uint32_t seed = 0;
  int row = -1;  ///< the starting row (--level), -1: the account's
  std::vector<std::pair<std::string, std::string>> values;  ///< account and audio values
  double step = 1.0 / 60.0;
  eng::Vec2 screen{1080, 1920};
  bool adsAutoClose = false;
  std::multimap<int, eng::InputEvent> events;  ///< by frame
  std::map<int, std::uint32_t> poses;          ///< frame -> pose hash
  std::optional<ReplayDigest> digest;          ///< absent: the recording did not finish
  int lastFrame = 0;                           ///< the last frame the file speaks of
};

/// This build's name in replays: the game's version and the simulation revision.
std::string ReplayBuild(eng::Engine& engine);
/// Reads a replay made by build `build`, or says (in `why`) why it cannot be played.
std::optional<Replay> LoadReplay(const std::filesystem::path& file, const std::string& build,
                                 std::string& why);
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
