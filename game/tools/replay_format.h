// The replay file: a play session in a small text file.
//
// A header (format version, build, seed, starting row, the account's
// values, the fixed frame step, the screen, the ad network's settings), then
// every input event with the frame it belongs to, a hash of the tower's
// block poses every few frames, and at the end a digest of the session
// (shots, stars, destroy rate, the analytics events, the final poses) with a
// checksum of the whole file.
//
// The reader refuses a file that is damaged, cut short, of another format or
// of another build, and anything no recording can hold: more than 64 MB, a
// file that is not a regular file, a key the account cannot have, a frame
// past 24 hours of play, more events in one frame than input can make. Each
// refusal names the line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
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
inline constexpr const char* kSimulationRevision = "9";
/// Frames between two pose samples.
inline constexpr int kPoseEvery = 6;
/// The largest replay file read.
inline constexpr std::size_t kMaxReplayBytes = 64u << 20;
/// The last frame a replay may speak of: 24 hours of play at 60 frames a second.
inline constexpr int kMaxReplayFrames = 24 * 3600 * 60;
/// Input events one frame can hold (fingers, keys, text; a fast mouse makes a few).
inline constexpr int kMaxEventsPerFrame = 256;
/// Account and sound values a header may set (the account has about thirty).
inline constexpr int kMaxReplayValues = 256;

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
/// The same, of a replay's text; `name` names it in the reasons.
std::optional<Replay> ParseReplay(const std::string& text, const std::string& name,
                                  const std::string& build, std::string& why);

/// The lines a recording is made of, and the checksum that closes it.
namespace replay_lines {
std::vector<std::string> header(const std::string& build, std::uint32_t seed, int row, double step,
                                bool adsAutoClose, eng::Vec2 screen);
std::string value(const std::string& key, const std::string& value);
std::string event(int frame, const eng::InputEvent& e);
std::string pose(int frame, std::uint32_t hash);
/// The checksum of the lines so far, `line` (with its line end) added.
std::uint32_t crc(std::uint32_t crc, const std::string& line);
/// The closing line: the digest and the checksum of every line before it.
std::string end(const ReplayDigest& digest, std::uint32_t crc);
}  // namespace replay_lines

}  // namespace crumble
