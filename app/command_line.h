// The command line of crumble.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace crumble {

struct Options {
  bool headless = false;
  bool help = false;
  bool debug = false;
  bool autoplay = false;
  bool noVideos = false;      ///< with --autoplay: watch no rewarded video (chest cards are taken)
  bool endAtWin = false;      ///< with --autoplay --levels: end the run at the last level's win
  std::optional<int> levels;  ///< with --autoplay: stop after this many won levels
  std::optional<std::pair<int, int>>
      stock;                  ///< with --tower: the bursts and rays held at the start
  std::optional<int> giveUp;  ///< with --autoplay: a level not won in this many shots ends the run
  std::string pictures;       ///< with --autoplay: a folder for pictures of the game
  std::string record;         ///< a replay file to write
  std::string replay;         ///< a replay file to play
  bool verify = false;        ///< with --replay: compare with the recording
  std::optional<int> frames;
  std::optional<int> fps;    ///< the window's frame cap (0: none)
  std::optional<int> level;  ///< the row of the level table to start at
  std::string tower;         ///< a share code, or a file holding one: play that tower alone
  bool workshop = false;     ///< open the workshop instead of the game
  std::string workshopFile;  ///< with --workshop: a tower to open (a .tower file or a code's file)
  std::string screenshot;
  std::string dataDir;
  std::optional<std::uint32_t> seed;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the line was understood
};

ParseResult parseCommandLine(int argc, const char* const* argv);
std::string usage();

}  // namespace crumble
