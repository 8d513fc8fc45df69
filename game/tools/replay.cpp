/*
 * Turns a session's input into text lines, and those lines back into input for a second run of the
 * game. Writing and reading mirror each other: escape and eventLine produce what unescape and
 * LoadReplay take apart, and both sides chain the same checksum line by line, so a change to one
 * needs the matching change to the other. Recording and playback share PoseHash and CurrentDigest,
 * which read the game's live singletons and the event counts that CountEvents resets. To play a
 * file, LoadReplay fills a Replay, PrepareReplayFolder writes its account to disk, and
 * SessionReplayer then feeds the events from beforeFrame.
 */
#include "game/tools/replay.h"

#include <cinttypes>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <zlib.h>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/boot/id_asset.h"
#include "game/level/game_controller.h"
#include "game/level/tower_setting.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"
#include "game/save/string_manager.h"
#include "game/services/platform_services.h"

namespace crumble {

namespace {

// ------------------------------------------------------------ small codecs

std::string escape(const std::string& s) {
  // Lines are read back with `>>`, which splits at spaces, and the digest's events are split at
  // commas, so both are encoded: "a b" becomes "a%20b" and a comma becomes "%2C". The percent sign
  // turns into "%25", which keeps decoding unambiguous. The unsigned char keeps bytes above 127
  // valid for isalnum and two hex digits long.
  std::string out;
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

// Undoes escape, or gives nothing when a percent sign is not followed by two hex digits.
// Lower-case digits are accepted too, though escape writes upper case.
std::optional<std::string> unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must lie inside the string: "%4" has size 2, and 0 + 2 >= 2 refuses it, while
    // "%41" passes and gives 4 * 16 + 1 = 65, the letter A.
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Seventeen significant digits are enough for any finite double to survive the trip through text,
// so strtod in LoadReplay returns the same bits.
std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);  // exact: a replay feeds the very same values
  return buf;
}

// These letters are part of the file format: LoadReplay matches them one by one and refuses a
// letter it does not know, such as the fallback "?".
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
  return "?";
}

// A press of finger 0 at (540, 960) in frame 120 becomes "e 120 d 0 540 960". The fields after the
// letter depend on the kind, and LoadReplay reads them in this same order.
std::string eventLine(int frame, const eng::InputEvent& e) {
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

/// The analytics SDK of the session with every event counted on the way.
class CountingSdk : public AttributionSdk {
 public:
  // Takes ownership of the wrapped SDK, which must not be null because the calls below are
  // forwarded to it unchecked. The game's analytics keep working while logEvent counts.
  explicit CountingSdk(std::unique_ptr<AttributionSdk> inner) : inner_(std::move(inner)) {}
  void setDeveloperKey(const std::string& key) override { inner_->setDeveloperKey(key); }
  void requestConversionData() override { inner_->requestConversionData(); }
  void reportLaunch() override { inner_->reportLaunch(); }
  void setAppId(const std::string& appId) override { inner_->setAppId(appId); }
  void start(const std::string& key, const std::string& r) override { inner_->start(key, r); }
  void logEvent(const std::string& name, const TextMap& params) override {
    ++counts[name];
    inner_->logEvent(name, params);
  }
  // Static, so CurrentDigest can read the counts without a handle on the wrapper, which is owned
  // by the platform services once installed.
  static inline std::map<std::string, int> counts;

 private:
  std::unique_ptr<AttributionSdk> inner_;
};

// One FNV-1a pass: xor a byte in, then multiply, wrapping at 32 bits. The hash so far is passed in
// as `h`, so calls chain and the order of the data matters.
std::uint32_t mix(std::uint32_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Continues a running zlib CRC. Feeding lines one after another from 0 gives the same value as one
// pass over the joined text, so neither the recorder nor the loader needs a second pass over the
// file.
std::uint32_t crcOf(std::uint32_t crc, const std::string& line) {
  return static_cast<std::uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(line.data()), static_cast<uInt>(line.size())));
}

// Reads the key=value words that ReplayDigest::text writes, in whatever order they come. A frame
// or shot count that does not parse turns into -1 and is refused by the final check.
std::optional<ReplayDigest> parseDigest(std::istringstream& in) {
  ReplayDigest d;
  std::string field;
  int seen = 0;
  while (in >> field) {
    const auto eq = field.find('=');
    if (eq == std::string::npos) return std::nullopt;
    const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
    if (key == "frames") {
      d.frames = eng::parseInt32(value).value_or(-1);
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
        if (item.empty()) continue;
        // The count follows the last colon, because escape leaves colons in names as they are:
        // "a:b:3" is the event "a:b" seen 3 times.
        const auto colon = item.rfind(':');
        const auto n =
            colon == std::string::npos ? std::nullopt : eng::parseInt32(item.substr(colon + 1));
        const auto name =
            colon == std::string::npos ? std::nullopt : unescape(item.substr(0, colon));
        if (!n || !name) return std::nullopt;
        d.events[*name] = *n;
      }
    } else {
      continue;  // the checksum and anything newer
    }
    ++seen;
  }
  // The six fields are frames, shots, stars, rate, poses and events. Unknown keys skip the
  // counter, so they cannot stand in for a missing field.
  if (seen < 6 || d.frames < 0 || d.shots < 0) return std::nullopt;
  return d;
}

}  // namespace

// The event map is sorted by name, so equal digests give equal text, for example "frames=900
// shots=4 stars=3 rate=0.75 poses=0012abcd events=a:2,b:1". The events are appended outside the
// fixed buffer since their length has no bound. Nine significant digits bring a float back
// exactly.
std::string ReplayDigest::text() const {
  std::string ev;
  for (const auto& [name, n] : events)
    ev += (ev.empty() ? "" : ",") + escape(name) + ":" + std::to_string(n);
  char buf[128];
  std::snprintf(buf, sizeof buf, "frames=%d shots=%d stars=%d rate=%.9g poses=%08" PRIx32, frames,
                shots, stars, static_cast<double>(destroyRate), poses);
  return std::string(buf) + " events=" + ev;
}

// LoadReplay compares this string whole, so a new game version or a raised simulation revision is
// enough to turn older recordings away. Version 1.2 at revision 3 would read "1.2/sim3".
std::string ReplayBuild(eng::Engine& engine) {
  return LoadIDAsset(engine)->mVersion + "/sim" + kSimulationRevision;
}

// Clears the counts, then puts a counter around the installed attribution SDK. Wrap it once per
// session: with two counters layered, an event would pass through both and count twice.
void CountEvents() {
  CountingSdk::counts.clear();
  auto& sdk = PlatformServices::get().attribution;
  sdk = std::make_unique<CountingSdk>(std::move(sdk));
}

// Hashes position and rotation of the blocks in list order, using the raw float bits, so even a
// difference in the last bit of one coordinate shows. It is meant for comparing runs for equality
// and says nothing about how far apart two towers are.
std::uint32_t PoseHash() {
  const GameController* game = GameController::mInstance;
  const TowerSetting* tower = game ? game->mCurrentTower.get() : nullptr;
  if (!tower) return 0;
  std::uint32_t h = 2166136261u;
  for (const auto& ref : tower->mCubesTransform) {
    const eng::Transform* t = ref.get();
    if (!t) {
      // A destroyed block still contributes a marker, so losing a block changes the input to the
      // hash instead of silently shortening it.
      h = mix(h, "gone", 4);
      continue;
    }
    const eng::Vec3 p = t->position();
    const eng::Quat q = t->rotation();
    const float v[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    h = mix(h, v, sizeof v);
  }
  // Zero is reserved for "no tower", so a real tower that happens to hash to 0 reports 1.
  return h == 0 ? 1 : h;
}

// Gathers the digest from the live managers, so it has to run while they still exist. A manager
// that is absent leaves its field at the default.
ReplayDigest CurrentDigest(int frames) {
  ReplayDigest d;
  d.frames = frames;
  d.events = CountingSdk::counts;
  const auto hits = d.events.find("qtbx_progress_hit");
  // Shots are not kept in a counter of their own: they are the number of times this analytics
  // event was sent, so renaming that event changes the digest.
  d.shots = hits == d.events.end() ? 0 : hits->second;
  if (DataManager* data = DataManager::mInstance)
    if (const auto* stars = data->getDataItemDeep("Account.Stars"))
      d.stars = eng::parseInt32(stars->mValue).value_or(0);
  if (const BattleController* battle = BattleController::mInstance)
    d.destroyRate = battle->mCurrentDestroyRate;
  d.poses = PoseHash();
  return d;
}

// ------------------------------------------------------------ recording

SessionRecorder::SessionRecorder(eng::Engine& engine, std::filesystem::path file,
                                 std::uint32_t seed, int row, bool adsAutoClose)
    : engine_(engine), seed_(seed), row_(row), adsAutoClose_(adsAutoClose) {
  // Binary mode keeps each newline a single byte on every platform, which the checksum relies on.
  // If opening fails, neither the counter nor the listener is installed, and the later calls do
  // nothing because the stream is not open.
  out_.open(file, std::ios::binary | std::ios::trunc);
  if (!out_.is_open()) {
    error_ = "cannot write " + file.string() + ": " + std::strerror(errno);
    return;
  }
  CountEvents();
  // Events are stamped with the current frame count, the key under which SessionReplayer looks
  // them up. Until the header is written they are held back, since LoadReplay demands the format
  // line first.
  engine_.input().setListener([this](const eng::InputEvent& e) {
    const std::string line = eventLine(static_cast<int>(engine_.time().frameCount), e);
    if (headed_)
      write(line);
    else
      waiting_.push_back(line);
  });
}

// The listener captures this object, so it must be removed before the recorder goes away. The
// engine therefore has to outlive the recorder.
SessionRecorder::~SessionRecorder() {
  finish();
  engine_.input().setListener(nullptr);
}

// The checksum covers the line and its newline, exactly as LoadReplay adds them up. Once finish
// has closed the stream, late input events are dropped here.
void SessionRecorder::write(const std::string& line) {
  if (!out_.is_open()) return;
  out_ << line << '\n';
  crc_ = crcOf(crc_, line + "\n");
}

void SessionRecorder::header() {
  write("crumble-replay " + std::to_string(kReplayFormat));
  write("build " + escape(ReplayBuild(engine_)));
  write("seed " + std::to_string(seed_));
  write("row " + std::to_string(row_));
  write("step " + number(1.0 / 60.0));
  write("ads " + std::string(adsAutoClose_ ? "autoclose" : "clicks"));
  const eng::Vec2 screen = engine_.input().screenSize();
  write("screen " + number(screen.x) + " " + number(screen.y));
  DataManager* data = DataManager::mInstance;
  if (const auto* account = data ? data->getDataItemDeep("Account") : nullptr)
    for (const auto& item : account->mItemList)
      if (item && !item->mIsDataGroup)
        write("value " + escape("Account." + item->mKey) + " " + escape(item->mValue));
  if (const auto* audio = data ? data->getDataItemDeep("Audio.AudioOn") : nullptr)
    write("value Audio.AudioOn " + escape(audio->mValue));
  // From here the listener writes directly. The held-back events follow the header in the order
  // they arrived, each with its original frame number.
  headed_ = true;
  for (const std::string& line : waiting_) write(line);
  waiting_.clear();
}

// The presence of Account.Level is the sign that the account is loaded. The call that writes the
// header returns at once, so pose samples start with a later call.
void SessionRecorder::beforeFrame() {
  if (!out_.is_open() || finished_) return;
  const int frame = static_cast<int>(engine_.time().frameCount);
  if (!headed_) {
    DataManager* data = DataManager::mInstance;
    if (data && data->getDataItemDeep("Account.Level")) header();
    return;
  }
  // Samples fall on frames divisible by kPoseEvery: 0, 6, 12 and so on. They are taken before the
  // frame runs, the same moment at which SessionReplayer compares them.
  if (frame % kPoseEvery == 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08" PRIx32, PoseHash());
    write("p " + std::to_string(frame) + " " + buf);
  }
  // Whole lines reach the disk every second of play, so a crash leaves a replay.
  const double now = engine_.time().unscaledTime;
  if (now - lastFlush_ >= 1.0) {
    out_.flush();
    lastFlush_ = now;
  }
}

// Safe to repeat: the destructor calls it again, and the second call returns early. A session
// ended before the account loaded still gets its header here, so the file remains readable.
void SessionRecorder::finish() {
  if (!out_.is_open() || finished_) return;
  finished_ = true;
  if (!headed_) header();
  const std::string digest =
      "end " + CurrentDigest(static_cast<int>(engine_.time().frameCount)).text();
  // The end line bypasses write because it carries the checksum itself. The sum covers the earlier
  // lines plus this one up to, but not including, " crc=".
  const std::uint32_t crc = crcOf(crc_, digest);
  char buf[24];
  std::snprintf(buf, sizeof buf, " crc=%08" PRIx32, crc);
  out_ << digest << buf << '\n';
  out_.close();
}

// ------------------------------------------------------------ reading

std::optional<Replay> LoadReplay(const std::filesystem::path& file, const std::string& build,
                                 std::string& why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why = "cannot read " + file.string();
    return std::nullopt;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > 64u * 1024 * 1024) {
    why = file.string() + " is too large for a replay";
    return std::nullopt;
  }
  // A cut last line could still parse with a wrong value: "e 120 d 0 540 96" reads well even if
  // 960 was meant. The required newline also guarantees that the search for a line end in the loop
  // below succeeds.
  if (text.empty() || text.back() != '\n') {
    why = file.string() + " is cut short (its last line is not whole)";
    return std::nullopt;
  }
  Replay r;
  std::uint32_t crc = 0;
  int lineNo = 0;
  size_t at = 0;
  bool format = false, built = false;
  // Captures by reference, so the message names the line being read at the moment of the failure.
  auto bad = [&](const std::string& what) {
    why = file.string() + " line " + std::to_string(lineNo) + ": " + what + "; not played";
    return std::nullopt;
  };
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (lineNo == 1) {
      int version = 0;
      if (word != "crumble-replay" || !(words >> version)) {
        why = file.string() + " is not a replay";
        return std::nullopt;
      }
      if (version != kReplayFormat) {
        why = file.string() + " is of replay format " + std::to_string(version) +
              "; this build reads format " + std::to_string(kReplayFormat);
        return std::nullopt;
      }
      format = true;
    } else if (word == "end") {
      // The last " crc=" is the real one, since escape encodes both spaces and equals signs in
      // event names. Five characters are skipped to reach the hex digits, and the four of "end "
      // are cut off before the fields are parsed.
      const auto crcAt = line.rfind(" crc=");
      if (crcAt == std::string::npos) return bad("the end has no checksum");
      const std::uint32_t stated =
          static_cast<std::uint32_t>(std::strtoul(line.c_str() + crcAt + 5, nullptr, 16));
      if (crcOf(crc, line.substr(0, crcAt)) != stated)
        return bad("the checksum does not match: the file is damaged");
      std::istringstream fields(line.substr(4, crcAt - 4));
      r.digest = parseDigest(fields);
      if (!r.digest) return bad("the digest does not read");
      r.lastFrame = std::max(r.lastFrame, r.digest->frames);
      // Text after the end line would lie outside the checksum, so it is refused. The line number
      // moves on first, so that the message points at the extra line.
      if (at < text.size()) {
        ++lineNo;
        return bad("lines after the end");
      }
      break;
    } else if (word == "build") {
      std::string name;
      words >> name;
      const auto b = unescape(name);
      if (!b) return bad("the build does not read");
      r.build = *b;
      if (r.build != build) {
        why = file.string() + " was recorded by build " + r.build + "; this is build " + build +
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
      if (!s || *s <= 0.0f || *s > 1.0f) return bad("the frame step does not read");
      // parseFloat above serves as the check of form and range; strtod then reads the double that
      // number wrote, 0.016666666666666666 for a sixtieth of a second. The screen and the pointer
      // positions are handled the same way.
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
      // Only keys that PrepareReplayFolder can save are let through: the Account group and the one
      // sound setting. An empty value is fine, because the failed read leaves an empty string.
      if (!key || !value || (key->rfind("Account.", 0) != 0 && *key != "Audio.AudioOn"))
        return bad("a value does not read");
      r.values.emplace_back(*key, *value);
    } else if (word == "p") {
      std::string f, h;
      words >> f >> h;
      const auto frame = eng::parseInt32(f);
      if (!frame || h.size() != 8) return bad("a pose sample does not read");
      r.poses[*frame] = static_cast<std::uint32_t>(std::strtoul(h.c_str(), nullptr, 16));
      r.lastFrame = std::max(r.lastFrame, *frame);
    } else if (word == "e") {
      std::string f, kind;
      words >> f >> kind;
      const auto frame = eng::parseInt32(f);
      if (!frame || *frame < 0) return bad("an event's frame does not read");
      eng::InputEvent e;
      // finger and point draw their words from the same stream, so they must run in the order the
      // fields were written. The && below ensures this and stops at the first failure.
      auto finger = [&]() -> bool {
        std::string id;
        words >> id;
        const auto n = eng::parseInteger(id, 0, 64);
        if (!n) return false;
        e.finger = static_cast<int>(*n);
        return true;
      };
      auto point = [&]() -> bool {
        std::string x, y;
        words >> x >> y;
        if (!eng::parseFloat(x) || !eng::parseFloat(y)) return false;
        e.position = {static_cast<float>(std::strtod(x.c_str(), nullptr)),
                      static_cast<float>(std::strtod(y.c_str(), nullptr))};
        return true;
      };
      bool ok = true;
      if (kind == "d" || kind == "m" || kind == "u") {
        e.kind = kind == "d"   ? eng::InputEvent::Kind::Press
                 : kind == "m" ? eng::InputEvent::Kind::Move
                               : eng::InputEvent::Kind::Release;
        ok = finger() && point();
      } else if (kind == "c") {
        e.kind = eng::InputEvent::Kind::Cancel;
        ok = finger();
      } else if (kind == "k") {
        e.kind = eng::InputEvent::Kind::Key;
        std::string code;
        words >> code;
        const auto n = eng::parseInt32(code);
        ok = n.has_value();
        e.key = n.value_or(0);
      } else if (kind == "t") {
        e.kind = eng::InputEvent::Kind::Text;
        std::string t;
        words >> t;
        const auto u = unescape(t);
        ok = u.has_value();
        e.text = u.value_or("");
      } else if (kind == "s") {
        e.kind = eng::InputEvent::Kind::Screen;
        ok = point();
      } else {
        ok = false;
      }
      if (!ok) return bad("an event does not read");
      // A multimap keeps entries with equal keys in insertion order, so a press and a move
      // recorded in the same frame are played in that order.
      r.events.emplace(*frame, e);
      r.lastFrame = std::max(r.lastFrame, *frame);
    } else {
      return bad("unknown line \"" + Printable(line.substr(0, 40)) + "\"");
    }
    // Added after the line has been handled, so when the end line is reached the sum holds just
    // the lines before it.
    crc = crcOf(crc, line + "\n");
  }
  // The build line is required, but an end line is not: a recording that stopped early is returned
  // with an empty digest, and no checksum was compared for it.
  if (!format || !built) {
    why = file.string() + " has no header; not played";
    return std::nullopt;
  }
  return r;
}

// Starts a separate engine just to write the save files; it is destroyed on return, so the game
// that plays the replay loads the account from disk as usual.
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
  // SaveDataItem returns an error text, empty on success. The Audio file is written only if the
  // header had the sound setting and the account was saved, so the first error is the one
  // reported.
  std::string err = data->SaveDataItem("Account", "Account.dat");
  if (err.empty() && audio) err = data->SaveDataItem("Audio", "Audio.dat");
  data->Flush();
  if (!err.empty()) {
    why = err;
    return false;
  }
  return true;
}

// ------------------------------------------------------------ playing back

SessionReplayer::SessionReplayer(eng::Engine& engine, const Replay& replay, bool verify)
    : engine_(engine), replay_(replay), verify_(verify) {
  // Resets the event counts so that the digest covers this run alone. The recorded screen size is
  // set because the event positions belong to it. The replay is held by reference and must outlive
  // this object.
  CountEvents();
  engine_.input().setScreenSize(replay.screen);
}

bool SessionReplayer::beforeFrame() {
  const int frame = static_cast<int>(engine_.time().frameCount);
  // A finished recording stops where its digest was taken; an unfinished one
  // plays through the last frame it speaks of.
  const int stopAt = replay_.digest ? replay_.digest->frames : replay_.lastFrame + 1;
  // With a digest taken at frame 600, frames up to 599 are played and the call at 600 returns
  // false, the moment to take the matching digest. Without one, a last frame of 598 gives a stop
  // at 599, so 598 is still played.
  if (frame >= stopAt) return false;
  // Events are found by exact frame number, so call this once before each frame: a skipped frame
  // loses its events, and a repeated call applies them twice.
  const auto [from, to] = replay_.events.equal_range(frame);
  for (auto it = from; it != to; ++it) engine_.input().apply(it->second);
  // Comparing stops at the first mismatch, because later samples usually differ as a consequence.
  // Frames without a sample are passed over.
  if (verify_ && firstDifference_ < 0)
    if (const auto it = replay_.poses.find(frame);
        it != replay_.poses.end() && it->second != PoseHash())
      firstDifference_ = frame;
  return true;
}

}  // namespace crumble
