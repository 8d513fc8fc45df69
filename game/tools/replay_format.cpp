/*
 * Turns a recorded session into lines of text and back into a Replay. The functions in
 * replay_lines each build one line, and ParseReplay walks a whole text line by line, picks a
 * branch by the first word and stops at the first line it can't accept, with the reason in `why`.
 * Free text goes through escape and unescape so that a space can separate fields. Both sides keep
 * a running CRC over the lines, so line text and its order must match exactly between writer and
 * reader. Any change to a line's form has to be made in both halves.
 */
#include "game/tools/replay_format.h"

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

#include <zlib.h>

#include "engine/core/parse.h"
#include "engine/platform/files.h"
#include "game/boot/id_asset.h"
#include "game/save/string_manager.h"

namespace crumble {

namespace {

// ------------------------------------------------------------ small codecs

constexpr std::size_t kMaxLine = 4096;   // the longest line a recording writes is far shorter
// Compared after unescaping, and for an account key without its "Account." prefix: 64 bytes pass,
// 65 are refused.
constexpr std::size_t kMaxName = 64;     // an account key's or an event's name
// Also counted unescaped. Escaping can triple it to 3072 characters, and with "value ", a key of
// at most 72 and a space the line is 3151 long, still under kMaxLine.
constexpr std::size_t kMaxValue = 1024;  // an account value

// Keeps a text in one word of a line, since the reader splits on blanks: "a b" becomes "a%20b".
// Percent, comma and equals signs are encoded too, because they have a meaning in the format. The
// colon stays as it is, which is why parseDigest looks for the last one in an item.
std::string escape(const std::string& s) {
  std::string out;
  // Unsigned, because isalnum is undefined for negative values and %02X must give exactly two
  // digits to fit buf.
  for (unsigned char c : s) {
    if (std::isalnum(c) || std::strchr("._:+-/", c)) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes escape, and also takes lower-case hex digits. An empty text gives an empty text, not a
// failure, so an empty account value survives the trip.
std::optional<std::string> unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must be there: "%41" has i + 2 = 2 below its size of 3 and reads as "A", while
    // "%4" is refused.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Seventeen significant digits bring a double back bit for bit when read with strtod. Fewer could
// shift a touch or the frame step slightly and let the replay drift from the recording.
std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);  // exact: a replay feeds the very same values
  return buf;
}

// These letters are part of the file format and parseEvent maps them back, so a new kind needs a
// letter here, a case in replay_lines::event and a branch there.
const char* kindCode(eng::InputEvent::Kind k) {
  switch (k) {
    case eng::InputEvent::Kind::Press:
      return "d";
    case eng::InputEvent::Kind::Move:
      return "m";
    case eng::InputEvent::Kind::Release:
      return "u";
    case eng::InputEvent::Kind::Cancel:
      return "c";
    case eng::InputEvent::Kind::Key:
      return "k";
    case eng::InputEvent::Kind::Text:
      return "t";
    case eng::InputEvent::Kind::Screen:
      return "s";
  }
  // Reached only by a value outside the enumerators; parseEvent refuses such a line.
  return "?";
}

/// A frame number a replay may hold (0 to 24 hours of play).
std::optional<int> frameNumber(const std::string& text) {
  const auto n = eng::parseInteger(text, 0, kMaxReplayFrames);
  if (!n) return std::nullopt;
  return static_cast<int>(*n);
}

/// A key the account (or the sound setting) can have: "Account.<name>" with
/// one short name of letters, digits and underscores, or "Audio.AudioOn".
bool accountKey(const std::string& key) {
  if (key == "Audio.AudioOn") return true;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (key.rfind("Account.", 0) != 0) return false;
  const std::string name = key.substr(8);
  if (name.empty() || name.size() > kMaxName) return false;
  for (const unsigned char c : name)
    if (!std::isalnum(c) && c != '_') return false;
  return true;
}

// Reads the "name=value" fields that ReplayDigest::text writes, in any order. Names it doesn't
// know are passed over without being counted.
std::optional<ReplayDigest> parseDigest(std::istringstream& in) {
  ReplayDigest d;
  std::string field;
  int seen = 0;
  while (in >> field) {
    const auto eq = field.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
    if (key == "frames") {
      // A frame count that fails to read becomes -1, which the check at the end turns into a
      // refusal; shots work the same way.
      d.frames = frameNumber(value).value_or(-1);
    } else if (key == "shots") {
      d.shots = eng::parseInt32(value).value_or(-1);
    } else if (key == "stars") {
      d.stars = eng::parseInt32(value).value_or(-1);
    } else if (key == "rate") {
      const auto v = eng::parseFloat(value);
      if (!v) return std::nullopt;
      d.destroyRate = *v;
    } else if (key == "poses") {
      d.poses = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
    } else if (key == "events") {
      for (const std::string& item : SplitFields(value, ',')) {
        // A session without analytics events writes a bare "events=", which is valid and still
        // counts as one of the fields.
        if (item.empty()) continue;
        // The last colon, since a name may hold colons itself: "a:b:3" is the event "a:b" counted
        // 3 times.
        const auto colon = item.rfind(':');
        const auto n =
            colon == std::string::npos ? std::nullopt : eng::parseInt32(item.substr(colon + 1));
        const auto name =
            colon == std::string::npos ? std::nullopt : unescape(item.substr(0, colon));
        if (!n || *n < 0 || !name || name->size() > kMaxName) return std::nullopt;
        d.events[*name] = *n;
      }
    } else {
      continue;  // the checksum and anything newer
    }
    ++seen;
  }
  // Six is the number of fields a digest writes, so one that lacks a field is refused instead of
  // being compared with defaults.
  if (seen < 6 || d.frames < 0 || d.shots < 0) return std::nullopt;
  return d;
}

/// One "e" line's event after its frame; false when it does not read.
bool parseEvent(std::istringstream& words, eng::InputEvent& e) {
  std::string kind;
  words >> kind;
  // The helpers take their words from the shared stream as they run, so they must be called in the
  // order the writer put the fields.
  auto finger = [&] {
    std::string id;
    words >> id;
    const auto n = eng::parseInteger(id, 0, 64);
    if (!n) return false;
    e.finger = static_cast<int>(*n);
    return true;
  };
  auto point = [&] {
    std::string x, y;
    words >> x >> y;
    const auto a = eng::parseFloat(x), b = eng::parseFloat(y);
    if (!a || !b || std::fabs(*a) > 1e6f || std::fabs(*b) > 1e6f) return false;
    // parseFloat above only judges the text; the value comes from strtod on the 17 digits, which
    // gives back the recorded float exactly.
    e.position = {static_cast<float>(std::strtod(x.c_str(), nullptr)),
                  static_cast<float>(std::strtod(y.c_str(), nullptr))};
    return true;
  };
  if (kind == "d" || kind == "m" || kind == "u") {
    e.kind = kind == "d"   ? eng::InputEvent::Kind::Press
             : kind == "m" ? eng::InputEvent::Kind::Move
                           : eng::InputEvent::Kind::Release;
    // The finger comes first on the line, and && keeps that order and skips the point when the
    // finger fails.
    return finger() && point();
  }
  if (kind == "c") {
    e.kind = eng::InputEvent::Kind::Cancel;
    return finger();
  }
  if (kind == "k") {
    e.kind = eng::InputEvent::Kind::Key;
    std::string code;
    words >> code;
    const auto n = eng::parseInt32(code);
    e.key = n.value_or(0);
    return n.has_value();
  }
  if (kind == "t") {
    e.kind = eng::InputEvent::Kind::Text;
    std::string t;
    words >> t;
    const auto u = unescape(t);
    // A key or text that fails to read leaves a harmless default in the event, but the false
    // returned makes ParseReplay drop the whole replay.
    e.text = u.value_or("");
    return u.has_value();
  }
  if (kind == "s") {
    e.kind = eng::InputEvent::Kind::Screen;
    return point();
  }
  return false;
}

}  // namespace

std::string ReplayDigest::text() const {
  std::string ev;
  for (const auto& [name, n] : events)
    ev += (ev.empty() ? "" : ",") + escape(name) + ":" + std::to_string(n);
  char buf[128];
  std::snprintf(buf, sizeof buf, "frames=%d shots=%d stars=%d rate=%.9g poses=%08" PRIx32, frames,
                shots, stars, static_cast<double>(destroyRate), poses);
  return std::string(buf) + " events=" + ev;
}

std::string ReplayBuild(eng::Engine& engine) {
  // For a game version of 1.2 this gives "1.2/sim3". ParseReplay compares the whole string, so
  // raising either part makes older recordings unplayable.
  return LoadIDAsset(engine)->mVersion + "/sim" + kSimulationRevision;
}

// ------------------------------------------------------------ writing

namespace replay_lines {

// The format line must stay first, as the reader looks for it only there. The step has to come
// before any event or pose, because the reader's gap check uses the step read so far.
std::vector<std::string> header(const std::string& build, std::uint32_t seed, int row, double step,
                                bool adsAutoClose, eng::Vec2 screen) {
  return {"crumble-replay " + std::to_string(kReplayFormat),
          "build " + escape(build),
          "seed " + std::to_string(seed),
          "row " + std::to_string(row),
          "step " + number(step),
          "ads " + std::string(adsAutoClose ? "autoclose" : "clicks"),
          "screen " + number(screen.x) + " " + number(screen.y)};
}

std::string value(const std::string& key, const std::string& value) {
  return "value " + escape(key) + " " + escape(value);
}

// A press by finger 0 at (540, 960) in frame 12 becomes "e 12 d 0 540 960". What follows the
// letter depends on the kind and must match what parseEvent takes for it.
std::string event(int frame, const eng::InputEvent& e) {
  std::string line = "e " + std::to_string(frame) + " " + kindCode(e.kind);
  switch (e.kind) {
    case eng::InputEvent::Kind::Press:
    case eng::InputEvent::Kind::Move:
    case eng::InputEvent::Kind::Release:
      line +=
          " " + std::to_string(e.finger) + " " + number(e.position.x) + " " + number(e.position.y);
      break;
    case eng::InputEvent::Kind::Cancel:
      line += " " + std::to_string(e.finger);
      break;
    case eng::InputEvent::Kind::Key:
      line += " " + std::to_string(e.key);
      break;
    case eng::InputEvent::Kind::Text:
      line += " " + escape(e.text);
      break;
    case eng::InputEvent::Kind::Screen:
      line += " " + number(e.position.x) + " " + number(e.position.y);
      break;
  }
  return line;
}

// Padded to eight digits because the reader refuses a hash of any other length.
std::string pose(int frame, std::uint32_t hash) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08" PRIx32, hash);
  return "p " + std::to_string(frame) + " " + buf;
}

// Adds one line to the running sum, with the newline it has in the file, though `line` comes
// without it. Start from 0 and feed the result of each call into the next.
std::uint32_t crc(std::uint32_t crc, const std::string& line) {
  const std::string whole = line + "\n";
  return static_cast<std::uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(whole.data()), static_cast<uInt>(whole.size())));
}

// `crc` must be the running sum of all the lines before this one. The sum goes on over the digest
// text only, up to the " crc=" it is then written behind, since it can't cover itself.
std::string end(const ReplayDigest& digest, std::uint32_t crc) {
  const std::string line = "end " + digest.text();
  const std::uint32_t sum = static_cast<std::uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(line.data()), static_cast<uInt>(line.size())));
  char buf[24];
  std::snprintf(buf, sizeof buf, " crc=%08" PRIx32, sum);
  return line + buf;
}

}  // namespace replay_lines

// ------------------------------------------------------------ reading

std::optional<Replay> LoadReplay(const std::filesystem::path& file, const std::string& build,
                                 std::string& why) {
  // Bounded before anything is kept: a device, a pipe or a folder is no
  // replay, and neither is a file larger than any recording.
  const auto text = eng::readFile(file, kMaxReplayBytes, why);
  if (!text) return std::nullopt;
  return ParseReplay(*text, file.string(), build, why);
}

std::optional<Replay> ParseReplay(const std::string& text, const std::string& name,
                                  const std::string& build, std::string& why) {
  // A write broken off midway leaves a last line without its newline. The loop below also relies
  // on this check: its search for '\n' always finds one.
  if (text.empty() || text.back() != '\n') {
    why = name + " is cut short (its last line is not whole)";
    return std::nullopt;
  }
  Replay r;
  std::uint32_t crc = 0;
  int lineNo = 0;
  size_t at = 0;
  bool format = false, built = false;
  std::map<int, int> perFrame;  // events read per frame
  std::set<std::string> keys;   // the values' keys (the last of a key wins)
  // A recording writes a line every few frames (a pose sample every
  // kPoseEvery): a minute with no line is no recording, and would make a
  // small file play for hours.
  int previousFrame = 0;
  // At 60 frames a second the limit is 60 / (1/60) + 6 = 3606 frames since the highest frame seen,
  // starting from 0. A frame lower than that passes and doesn't move the mark back.
  auto gapOk = [&](int frame) {
    const double step = r.step > 0.0 ? r.step : 1.0 / 60.0;
    const bool ok = static_cast<double>(frame) - previousFrame <= 60.0 / step + kPoseEvery;
    previousFrame = std::max(previousFrame, frame);
    return ok;
  };
  auto bad = [&](const std::string& what) {
    why = name + " line " + std::to_string(lineNo) + ": " + what + "; not played";
    return std::nullopt;
  };
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    ++lineNo;
    // Checked before the line is copied out or parsed.
    if (end - at > kMaxLine) return bad("the line is longer than any recording writes");
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (lineNo == 1) {
      int version = 0;
      if (word != "crumble-replay" || !(words >> version)) {
        why = name + " is not a replay";
        return std::nullopt;
      }
      if (version != kReplayFormat) {
        why = name + " is of replay format " + std::to_string(version) +
              "; this build reads format " + std::to_string(kReplayFormat);
        return std::nullopt;
      }
      // The format line falls through to the checksum at the bottom of the loop like the other
      // lines; the writer's sum must include it too.
      format = true;
    } else if (word == "end") {
      const auto crcAt = line.rfind(" crc=");
      if (crcAt == std::string::npos) return bad("the end has no checksum");
      // Skips the five characters of " crc=" to reach the hex digits.
      const std::uint32_t stated =
          static_cast<std::uint32_t>(std::strtoul(line.c_str() + crcAt + 5, nullptr, 16));
      const auto sum = crc32(crc, reinterpret_cast<const Bytef*>(line.data()),
                             static_cast<uInt>(crcAt));  // as replay_lines::end sums it
      if (static_cast<std::uint32_t>(sum) != stated)
        return bad("the checksum does not match: the file is damaged");
      // Starts after "end " and stops before the checksum, which leaves just the digest's fields.
      std::istringstream fields(line.substr(4, crcAt - 4));
      r.digest = parseDigest(fields);
      if (!r.digest)
        return bad("the digest does not read (or speaks of a frame past " +
                   std::to_string(kMaxReplayFrames) + ")");
      if (!gapOk(r.digest->frames))
        return bad("the end comes more than a minute after the last recorded line");
      // The session may run on after its last event or pose sample, so the digest can move the
      // last frame further.
      r.lastFrame = std::max(r.lastFrame, r.digest->frames);
      if (at < text.size()) {
        ++lineNo;
        return bad("lines after the end");
      }
      // Leaves before the end line is added to `crc`, since its own sum has been checked already.
      // A recording that broke off never comes here and keeps an empty digest.
      break;
    } else if (word == "build") {
      std::string b;
      words >> b;
      const auto unescaped = unescape(b);
      if (!unescaped) return bad("the build does not read");
      r.build = *unescaped;
      // Refused at once, before later lines are read, so the message names the build and not some
      // detail that a different build wrote differently.
      if (r.build != build) {
        why = name + " was recorded by build " + r.build + "; this is build " + build +
              " (a replay plays only on the build that made it)";
        return std::nullopt;
      }
      built = true;
    } else if (word == "seed") {
      std::string v;
      words >> v;
      const auto n = eng::parseInteger(v, 0, 4294967295LL);
      if (!n) return bad("the seed does not read");
      r.seed = static_cast<std::uint32_t>(*n);
    } else if (word == "row") {
      std::string v;
      words >> v;
      const auto n = eng::parseInteger(v, -1, 100000);
      if (!n) return bad("the row does not read");
      r.row = static_cast<int>(*n);
    } else if (word == "step") {
      std::string v;
      words >> v;
      const auto s = eng::parseFloat(v);
      // A recording steps a frame of the display's rate; a step under a
      // millisecond would let a small file play a day's frames for a minute.
      if (!s || *s <= 0.0f || *s > 1.0f) return bad("the frame step does not read");
      if (*s < 0.001f) return bad("the frame step is shorter than a millisecond");
      // The check used a float, but the step is kept as the double that was written: 1/60 rounded
      // to float would add up to other times over a long session.
      r.step = std::strtod(v.c_str(), nullptr);
    } else if (word == "ads") {
      std::string v;
      words >> v;
      if (v != "autoclose" && v != "clicks") return bad("the ad setting does not read");
      r.adsAutoClose = v == "autoclose";
    } else if (word == "screen") {
      std::string x, y;
      words >> x >> y;
      const auto a = eng::parseFloat(x), b = eng::parseFloat(y);
      if (!a || !b || *a < 1 || *b < 1 || *a > 16384 || *b > 16384)
        return bad("the screen does not read");
      r.screen = {static_cast<float>(std::strtod(x.c_str(), nullptr)),
                  static_cast<float>(std::strtod(y.c_str(), nullptr))};
    } else if (word == "value") {
      std::string k, v;
      words >> k >> v;
      const auto key = unescape(k), value = unescape(v);
      if (!key || !value || !accountKey(*key) || value->size() > kMaxValue)
        return bad("a value does not read, or names a key the account cannot have");
      // Only a key not seen before can trip the limit, so repeated keys don't count towards it.
      if (keys.insert(*key).second && static_cast<int>(keys.size()) > kMaxReplayValues)
        return bad("more values than an account holds");
      r.values.emplace_back(*key, *value);
    } else if (word == "p") {
      std::string f, h;
      words >> f >> h;
      const auto frame = frameNumber(f);
      if (!frame || h.size() != 8)
        return bad("a pose sample does not read (or is past " + std::to_string(kMaxReplayFrames) +
                   " frames)");
      if (!gapOk(*frame)) return bad("more than a minute passes with no recorded line");
      r.poses[*frame] = static_cast<std::uint32_t>(std::strtoul(h.c_str(), nullptr, 16));
      r.lastFrame = std::max(r.lastFrame, *frame);
    } else if (word == "e") {
      std::string f;
      words >> f;
      const auto frame = frameNumber(f);
      if (!frame)
        return bad("an event's frame does not read (or is past " +
                   std::to_string(kMaxReplayFrames) + ")");
      if (!gapOk(*frame)) return bad("more than a minute passes with no recorded line");
      // Counted before the comparison, so exactly kMaxEventsPerFrame events are still accepted.
      // The count is per frame number, even if the frame's lines are not next to each other.
      if (++perFrame[*frame] > kMaxEventsPerFrame)
        return bad("more events in frame " + std::to_string(*frame) + " than input can make");
      eng::InputEvent e;
      if (!parseEvent(words, e)) return bad("an event does not read");
      // A multimap keeps equal keys in the order they were inserted, so a press and a release in
      // the same frame are played back in the order recorded.
      r.events.emplace(*frame, e);
      r.lastFrame = std::max(r.lastFrame, *frame);
    } else {
      return bad("unknown line \"" + Printable(line.substr(0, 40)) + "\"");
    }
    // Reached only by lines that were accepted; the raw text is summed, not the parsed values.
    crc = replay_lines::crc(crc, line);
  }
  // A text holding only "crumble-replay 1" ends up here, as no build was named. The other header
  // lines may be absent, and then the defaults in Replay stand.
  if (!format || !built) {
    why = name + " has no header; not played";
    return std::nullopt;
  }
  // The last of each key wins, and each is set once: a linear number of writes.
  std::map<std::string, std::string> last(r.values.begin(), r.values.end());
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& [key, value] : r.values)
    if (const auto it = last.find(key); it != last.end()) {
      values.emplace_back(key, it->second);
      // Once taken, a key is no longer found, so later repeats add nothing and it keeps the place
      // of its first appearance.
      last.erase(it);
    }
  r.values = std::move(values);
  return r;
}

}  // namespace crumble
