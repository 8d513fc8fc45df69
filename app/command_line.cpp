/*
 * Turns the words after the program name into an Options value, or into one message saying why
 * they cannot be used, and holds the help text. The work has two stages: a walk over the words
 * that stops at the first one it cannot read, then checks of which options may go together. Those
 * checks wait for the end of the line, so the order of the options does not matter to them. Files,
 * folders, share codes and level rows are not looked up here: they are kept as text or numbers for
 * the caller to judge.
 */
#include "app/command_line.h"

#include <charconv>
#include <string_view>

namespace crumble {

namespace {
// T is deduced from both `out` and `min`, so the two must have the same type: a std::uint32_t
// needs 0u, not 0. On failure `out` may already be changed, as when "-3" is read and then found
// below a minimum of 0.
template <class T>
bool parseNumber(std::string_view text, T& out, T min) {
  if (text.empty()) return false;
  const auto* end = text.data() + text.size();
  // from_chars skips no blanks and takes no plus sign, and a number too large for T comes back as
  // an error instead of wrapping. It stops quietly at the first character that does not fit, so
  // "12x" yields 12 with ptr at the x; comparing ptr with end refuses it.
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= min;
}
}  // namespace

// Written by hand, apart from the parser: a new option or a changed limit (such as the 999 of
// --stock) has to be edited in both places. The text ends with its own newline, as main() prints
// it without adding one.
std::string usage() {
  return "usage: crumble [--headless] [--frames N] [--screenshot FILE] [--data-dir DIR] [--seed N] "
         "[--level N] [--fps N]\n"
         "               [--tower CODE|FILE [--stock B,R]] [--workshop [FILE]]\n"
         "               [--autoplay [--levels N] [--give-up N] [--no-videos] [--end-at-win]\n"
         "                           [--pictures DIR]]\n"
         "               [--record FILE]\n"
         "               [--replay FILE [--verify]] [--debug]\n"
         "  --headless         run without a window\n"
         "  --frames N         run N frames of 1/60 s, then exit (uncapped unless --fps)\n"
         "  --fps N            cap the window at N frames a second (default 60, the usual\n"
         "                     display rate, when vsync does not hold it; 0: no cap)\n"
         "  --screenshot FILE  write a PNG of the last frame\n"
         "  --data-dir DIR     keep saves and preferences in DIR (one game at a time: a\n"
         "                     second one on the same folder says so and exits, status 6)\n"
         "  --seed N           seed the shared random generator\n"
         "  --level N          play row N of the level table (0 is the first row), a\n"
         "                     testing aid: the saved level and level number stay as they\n"
         "                     were (special shots, stars and skins won are kept)\n"
         "  --tower CODE|FILE  play the tower of a share code (or of a file holding one)\n"
         "                     on its own, in a data folder of its own: the campaign's\n"
         "                     save is not read or written; a bad code is named, exit 2\n"
         "  --stock B,R        with --tower: start holding B bursts and R rays (0-999)\n"
         "  --workshop [FILE]  open the workshop (build, check and share a tower) on FILE\n"
         "                     (a .tower file or a file holding a share code), else on\n"
         "                     the tower last saved there\n"
         "  --autoplay         a built-in player plays (through the same touches as the\n"
         "                     mouse) and prints a line per level and a summary\n"
         "  --levels N         with --autoplay: exit after N won levels\n"
         "  --give-up N        with --autoplay: a level not won in N shots ends the run\n"
         "                     (exit status 4)\n"
         "  --no-videos        with --autoplay: watch no rewarded video (the result's,\n"
         "                     the new cannon's, the shop's); the chest's cards are taken\n"
         "  --end-at-win       with --autoplay --levels N: end at the last level's win, its\n"
         "                     stars those of its shots, before the result panel\n"
         "  --pictures DIR     with --autoplay in a window: PNGs of the aim, a falling\n"
         "                     tower, the result panel, the shop and the skin offer\n"
         "  --record FILE      write the session (input, seed, start) to a replay file\n"
         "  --replay FILE      play a replay file back, on a data folder of its own\n"
         "  --verify           with --replay: exit 1 where the run parts from the recording\n"
         "  --debug            draw the debug overlay and print the diagnostic log; with\n"
         "                     --autoplay, check the game's rules after every frame (a\n"
         "                     broken one is an error line; exit status 5)\n";
}

// When an option is repeated, the later value replaces the earlier one: "--level 2 --level 5"
// gives 5.
ParseResult parseCommandLine(int argc, const char* const* argv) {
  ParseResult r;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next word as the option's value and moves `i` past it, so the loop does not read
    // it as an option. The word is taken whatever it looks like: "--levels -1" gets as far as the
    // number check and is refused there with a message quoting "-1". `arg` still names the option
    // after the move.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) {
        r.error = std::string(arg) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    // Shared by the branches and by wholeNumber, which leaves the raw text here so that a branch
    // can still quote it in a message of its own. It points into argv; text that is kept is copied
    // into a std::string.
    std::string_view v;
    auto wholeNumber = [&](int min, const char* what, int& out) {
      if (!value(v)) return false;
      if (!parseNumber(v, out, min)) {
        r.error = std::string(arg) + " wants " + what + ", not \"" + std::string(v) + "\"";
        return false;
      }
      return true;
    };
    if (arg == "--headless") {
      r.options.headless = true;
    } else if (arg == "--debug") {
      r.options.debug = true;
    } else if (arg == "--help" || arg == "-h") {
      // The walk goes on after this, and main() looks at the error before the help flag, so a bad
      // option beside --help still ends in its error message.
      r.options.help = true;
    } else if (arg == "--autoplay") {
      r.options.autoplay = true;
    } else if (arg == "--no-videos") {
      r.options.noVideos = true;
    } else if (arg == "--end-at-win") {
      r.options.endAtWin = true;
    } else if (arg == "--levels") {
      // Read into a local first, so a refused number never reaches the optional, whose being set
      // means that the option was given.
      int n = 0;
      if (!wholeNumber(1, "a whole number of at least 1", n)) return r;
      r.options.levels = n;
    } else if (arg == "--give-up") {
      int n = 0;
      if (!wholeNumber(1, "a whole number of shots of at least 1", n)) return r;
      r.options.giveUp = n;
    } else if (arg == "--pictures") {
      if (!value(v)) return r;
      // An empty value is refused because an empty string in Options stands for "not given", here
      // and in the checks after the loop.
      if (v.empty()) {
        r.error = "--pictures wants a folder";
        return r;
      }
      r.options.pictures = std::string(v);
    } else if (arg == "--record" || arg == "--replay") {
      if (!value(v)) return r;
      if (v.empty()) {
        r.error = std::string(arg) + " wants a file";
        return r;
      }
      (arg == "--record" ? r.options.record : r.options.replay) = std::string(v);
    } else if (arg == "--verify") {
      r.options.verify = true;
    } else if (arg == "--frames") {
      int n = 0;
      if (!wholeNumber(1, "a whole number of at least 1", n)) return r;
      r.options.frames = n;
    } else if (arg == "--fps") {
      int n = 0;
      if (!wholeNumber(0, "a frame rate from 0 (no cap) to 1000", n)) return r;
      // parseNumber knows a lower bound only, so the upper one is tested here: 1000 passes, 1001
      // does not. A 0 is stored as a set value, which main() keeps apart from no --fps at all.
      if (n > 1000) {
        r.error =
            "--fps wants a frame rate from 0 (no cap) to 1000, not \"" + std::string(v) + "\"";
        return r;
      }
      r.options.fps = n;
    } else if (arg == "--level") {
      int row = 0;
      if (!wholeNumber(0, "a row of the level table (0 or more)", row)) return r;
      r.options.level = row;
    } else if (arg == "--seed") {
      if (!value(v)) return r;
      // Not read through wholeNumber, whose int could not hold the upper half of this range. For
      // an unsigned type from_chars accepts no minus sign, so "-1" is refused, as is 4294967296
      // for being out of range.
      std::uint32_t n = 0;
      if (!parseNumber(v, n, 0u)) {
        r.error =
            "--seed wants a whole number from 0 to 4294967295, not \"" + std::string(v) + "\"";
        return r;
      }
      r.options.seed = n;
    } else if (arg == "--tower") {
      if (!value(v)) return r;
      if (v.empty()) {
        r.error = "--tower wants a share code or a file holding one";
        return r;
      }
      r.options.tower = std::string(v);
    } else if (arg == "--stock") {
      if (!value(v)) return r;
      // "5,3" splits at index 1 into "5" and "3". A missing comma is tested before either half is
      // cut. ",3" fails on its empty first half, and "5,3,2" on its second, since "3,2" is not a
      // number to its end.
      const size_t comma = v.find(',');
      int bursts = 0, rays = 0;
      if (comma == std::string_view::npos || !parseNumber(v.substr(0, comma), bursts, 0) ||
          !parseNumber(v.substr(comma + 1), rays, 0) || bursts > 999 || rays > 999) {
        r.error = "--stock wants BURSTS,RAYS (each 0-999), not \"" + std::string(v) + "\"";
        return r;
      }
      r.options.stock = std::pair{bursts, rays};
    } else if (arg == "--workshop") {
      // Searching from position 0 finds the dashes only at the very start of the next word, so a
      // name with "--" further in still counts as a file. With no file after it, workshopFile
      // stays as it was.
      r.options.workshop = true;
      // An optional file: the next word, when it is no option.
      if (i + 1 < argc && std::string_view(argv[i + 1]).rfind("--", 0) != 0)
        r.options.workshopFile = argv[++i];
    } else if (arg == "--screenshot") {
      if (!value(v)) return r;
      r.options.screenshot = std::string(v);
    } else if (arg == "--data-dir") {
      if (!value(v)) return r;
      if (v.empty()) {
        r.error = "--data-dir wants a folder";
        return r;
      }
      r.options.dataDir = std::string(v);
    } else {
      r.error = "unknown option \"" + std::string(arg) + "\"";
      return r;
    }
  }
  // From here on each failed check overwrites the message of an earlier one, so the last that
  // fails is the one reported: "--verify --levels 3" complains of --levels.
  if (r.options.verify && r.options.replay.empty()) r.error = "--verify goes with --replay";
  if (!r.options.replay.empty() && (!r.options.record.empty() || r.options.autoplay))
    r.error = "--replay plays a recording: no --record or --autoplay with it";
  // `level` is tested for being set, not for its value, so "--level 0" clashes with --tower as
  // well.
  if (!r.options.tower.empty() &&
      (r.options.level || !r.options.record.empty() || !r.options.replay.empty()))
    r.error = "--tower plays one shared tower: no --level, --record or --replay with it";
  if (r.options.workshop && (!r.options.tower.empty() || r.options.level || r.options.autoplay ||
                             !r.options.record.empty() || !r.options.replay.empty()))
    r.error =
        "--workshop opens the workshop: no --tower, --level, --autoplay, --record or --replay "
        "with it";
  // The stock is set in a shared tower's data folder of its own, never in a player's save.
  if (r.options.stock && r.options.tower.empty()) r.error = "--stock goes with --tower";
  // One message covers five options and names the first one given in the order of the chain below,
  // not in that of the line. The last arm needs no test: if none of the other four was given, it
  // was --pictures.
  if ((r.options.levels || r.options.giveUp || r.options.noVideos || r.options.endAtWin ||
       !r.options.pictures.empty()) &&
      !r.options.autoplay)
    r.error = std::string(r.options.levels     ? "--levels"
                          : r.options.giveUp   ? "--give-up"
                          : r.options.noVideos ? "--no-videos"
                          : r.options.endAtWin ? "--end-at-win"
                                               : "--pictures") +
              " goes with --autoplay";
  // Comes after the --autoplay check, so a lone --end-at-win is told about --levels first.
  if (r.options.endAtWin && !r.options.levels) r.error = "--end-at-win goes with --levels";
  return r;
}

}  // namespace crumble
