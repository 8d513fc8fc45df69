// The browser page's query string as the game's command line: each
// "?key=value" pair is judged on its own by the command line's own parser,
// so an option that is refused is named and left out while the others are
// taken. Only the options a page can use are read (no files, no frame cap).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"

namespace crumble {

struct PageQuery {
  Options options;
  /// What was taken, as a command line ("--level 2 --debug"; empty for none).
  std::string taken;
  /// One line for each pair that was left out or cut down, naming it.
  std::vector<std::string> refused;
};

/// Judges `pairs` (the query's keys and values, in order, as the page gives them).
PageQuery readPageQuery(const std::vector<std::pair<std::string, std::string>>& pairs);

/// What the page tells a player who asks: the options it reads.
inline constexpr const char* kPageQueryHelp =
    "?level=N, ?tower=CODE, ?workshop, ?autoplay, ?levels=N, ?give-up=N, ?seed=N, ?debug";

}  // namespace crumble
