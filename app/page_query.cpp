/*
 * Turns each key/value pair into a tiny argv for parseCommandLine, so a page's values meet the
 * same limits as typed ones. A pair must be in the table, not repeat a taken key, and parse
 * without error; the first test it fails adds a line to `refused` and skips it. What passes is
 * merged into the options and noted in `line`, joined into `taken` at the end. Options that need
 * ?autoplay are settled after the loop, since pairs may come in any order.
 */
#include "app/page_query.h"

#include <array>
#include <string_view>

namespace crumble {

namespace {

struct PageOption {
  std::string_view key;
  bool takesValue;
};

// Each key becomes a flag by putting "--" before it, so an entry needs a flag of that spelling in
// the parser, and takesValue must match it.
constexpr std::array<PageOption, 8> kOptions{{{"level", true},
                                              {"tower", true},
                                              {"workshop", false},
                                              {"autoplay", false},
                                              {"levels", true},
                                              {"give-up", true},
                                              {"seed", true},
                                              {"debug", false}}};

/// A value as it may be echoed: at most 60 characters, with anything that is
/// not printable ASCII shown as '?', so a query cannot write to the console
/// what it likes.
std::string echo(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 60)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > 60) out += "...";
  return out;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty text is found at every position; with an empty replacement the loop would never move
  // on.
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

/// Copies what `from` set (one option's parse) into `into`.
void take(const Options& from, Options& into) {
  into.debug = into.debug || from.debug;
  into.autoplay = into.autoplay || from.autoplay;
  // Only set values are copied, so a later pair's parse does not wipe what an earlier one gave.
  if (from.level) into.level = from.level;
  if (from.levels) into.levels = from.levels;
  if (from.giveUp) into.giveUp = from.giveUp;
  if (from.seed) into.seed = from.seed;
  if (!from.tower.empty()) into.tower = from.tower;
  into.workshop = into.workshop || from.workshop;
}

}  // namespace

PageQuery readPageQuery(const std::vector<std::pair<std::string, std::string>>& pairs) {
  PageQuery q;
  // Holds accepted keys only: after a refused ?level, a second ?level still gets its turn.
  std::vector<std::string_view> seen;
  std::vector<std::string> line;  // the options taken, as a command line
  for (const auto& [key, value] : pairs) {
    const PageOption* option = nullptr;
    for (const PageOption& o : kOptions)
      if (o.key == key) option = &o;
    if (!option) {
      q.refused.push_back("the page does not read the option \"" + echo(key) + "\"; ignored");
      continue;
    }
    bool twice = false;
    for (const std::string_view s : seen) twice = twice || s == option->key;
    if (twice) {
      q.refused.push_back("the option \"" + key + "\" is given twice; the first is used");
      continue;
    }
    const std::string flag = "--" + key;
    // ?levels and ?give-up are judged beside ?autoplay, which they go with.
    const bool withAutoplay = key == "levels" || key == "give-up";
    std::vector<const char*> argv{"crumble"};
    if (withAutoplay) argv.push_back("--autoplay");
    argv.push_back(flag.c_str());
    if (option->takesValue) argv.push_back(value.c_str());
    ParseResult one = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    // The flag was lent for the parse; left on, ?levels=3 alone would start autoplay.
    if (withAutoplay) one.options.autoplay = false;
    if (!one.error.empty()) {
      q.refused.push_back("the option \"" + key + "\" is refused (" +
                          replaceAll(one.error, value, echo(value)) + "); ignored");
      continue;
    }
    if (!option->takesValue && !value.empty())
      q.refused.push_back("the option \"" + key + "\" takes no value; \"" + echo(value) +
                          "\" is ignored");
    seen.push_back(option->key);
    take(one.options, q.options);
    line.push_back(flag);
    if (option->takesValue) line.push_back(echo(value));
  }
  // What goes only with another: without it, it is left out.
  if (!q.options.autoplay)
    for (const char* alone : {"levels", "give-up"}) {
      bool given = false;
      for (const std::string_view s : seen) given = given || s == alone;
      if (!given) continue;
      q.refused.push_back(std::string("the option \"") + alone + "\" goes with ?autoplay; ignored");
      (std::string_view(alone) == "levels" ? q.options.levels : q.options.giveUp).reset();
      for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == std::string("--") + alone) {
          // Both keys take a value, so two entries go: "--levels 3 --debug" becomes "--debug".
          line.erase(line.begin() + static_cast<long>(i), line.begin() + static_cast<long>(i) + 2);
          break;
        }
    }
  for (const std::string& part : line) q.taken += (q.taken.empty() ? "" : " ") + part;
  return q;
}

}  // namespace crumble
