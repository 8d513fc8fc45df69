/*
 * Writes a session to a file while it is played, and computes the values by which two runs are
 * compared. Input arrives through a listener; events that come before the account is loaded wait
 * in memory, because the header must precede them. Once the header is out, events and pose samples
 * go straight to the file, and finish closes it with a digest of event counts, stars, destroy rate
 * and block poses.
 */
#include "game/tools/replay_recorder.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "engine/core/parse.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/level/game_controller.h"
#include "game/level/tower_setting.h"
#include "game/save/data_manager.h"
#include "game/services/platform_services.h"

namespace crumble {

namespace {

/// The analytics SDK of the session with every event counted on the way.
class CountingSdk : public AttributionSdk {
 public:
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
  // Static, so that CurrentDigest can read the counts after the wrapper itself has been handed to
  // PlatformServices.
  static inline std::map<std::string, int> counts;

 private:
  std::unique_ptr<AttributionSdk> inner_;
};

// One round of 32-bit FNV-1a per byte: xor, then multiply, wrapping on overflow. The result
// depends on the order of the bytes, so blocks must be fed in a fixed sequence.
std::uint32_t mix(std::uint32_t h, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

}  // namespace

void CountEvents() {
  CountingSdk::counts.clear();
  auto& sdk = PlatformServices::get().attribution;
  sdk = std::make_unique<CountingSdk>(std::move(sdk));
}

std::uint32_t PoseHash() {
  const GameController* game = GameController::mInstance;
  const TowerSetting* tower = game ? game->mCurrentTower.get() : nullptr;
  if (!tower) return 0;
  std::uint32_t h = 2166136261u;
  for (const auto& ref : tower->mCubesTransform) {
    const eng::Transform* t = ref.get();
    if (!t) {
      // A lost block still feeds four bytes, so its place in the list counts; skipping it would
      // hash like a shorter list.
      h = mix(h, "gone", 4);
      continue;
    }
    const eng::Vec3 p = t->position();
    const eng::Quat q = t->rotation();
    const float v[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    h = mix(h, v, sizeof v);
  }
  // 0 is kept for "no tower", so a hash that happens to be 0 becomes 1.
  return h == 0 ? 1 : h;
}

ReplayDigest CurrentDigest(int frames) {
  ReplayDigest d;
  d.frames = frames;
  d.events = CountingSdk::counts;
  const auto hits = d.events.find("qtbx_progress_hit");
  d.shots = hits == d.events.end() ? 0 : hits->second;
  if (DataManager* data = DataManager::mInstance)
    if (const auto* stars = data->getDataItemDeep("Account.Stars"))
      d.stars = eng::parseInt32(stars->mValue).value_or(0);
  if (const BattleController* battle = BattleController::mInstance)
    d.destroyRate = battle->mCurrentDestroyRate;
  d.poses = PoseHash();
  return d;
}

SessionRecorder::SessionRecorder(eng::Engine& engine, std::filesystem::path file,
                                 std::uint32_t seed, int row, bool adsAutoClose)
    : engine_(engine), seed_(seed), row_(row), adsAutoClose_(adsAutoClose) {
  // Binary mode keeps '\n' a single byte on disk, as the checksum counts it.
  out_.open(file, std::ios::binary | std::ios::trunc);
  if (!out_.is_open()) {
    error_ = "cannot write " + file.string() + ": " + std::strerror(errno);
    return;
  }
  CountEvents();
  engine_.input().setListener([this](const eng::InputEvent& e) {
    const std::string line = replay_lines::event(static_cast<int>(engine_.time().frameCount), e);
    if (headed_)
      write(line);
    else
      waiting_.push_back(line);
  });
}

SessionRecorder::~SessionRecorder() {
  finish();
  // The listener captured `this` and must not outlive it.
  engine_.input().setListener(nullptr);
}

// Text and checksum advance together here; a line sent to out_ another way would make the final
// sum fail. After finish() the stream is closed and late events are dropped.
void SessionRecorder::write(const std::string& line) {
  if (!out_.is_open()) return;
  out_ << line << '\n';
  crc_ = replay_lines::crc(crc_, line);
}

void SessionRecorder::header() {
  for (const std::string& line : replay_lines::header(ReplayBuild(engine_), seed_, row_, 1.0 / 60.0,
                                                      adsAutoClose_, engine_.input().screenSize()))
    write(line);
  DataManager* data = DataManager::mInstance;
  if (const auto* account = data ? data->getDataItemDeep("Account") : nullptr)
    for (const auto& item : account->mItemList)
      if (item && !item->mIsDataGroup)
        write(replay_lines::value("Account." + item->mKey, item->mValue));
  if (const auto* audio = data ? data->getDataItemDeep("Audio.AudioOn") : nullptr)
    write(replay_lines::value("Audio.AudioOn", audio->mValue));
  headed_ = true;
  for (const std::string& line : waiting_) write(line);
  waiting_.clear();
}

void SessionRecorder::beforeFrame() {
  if (!out_.is_open() || finished_) return;
  const int frame = static_cast<int>(engine_.time().frameCount);
  if (!headed_) {
    DataManager* data = DataManager::mInstance;
    // The values are read just once, so the header waits for a loaded account. The frame that
    // writes it gets no pose sample.
    if (data && data->getDataItemDeep("Account.Level")) header();
    return;
  }
  if (frame % kPoseEvery == 0) write(replay_lines::pose(frame, PoseHash()));
  // Whole lines reach the disk every second of play, so a crash leaves a replay.
  const double now = engine_.time().unscaledTime;
  if (now - lastFlush_ >= 1.0) {
    out_.flush();
    lastFlush_ = now;
  }
}

void SessionRecorder::finish() {
  if (!out_.is_open() || finished_) return;
  finished_ = true;
  if (!headed_) header();
  // Bypasses write() because end() has already summed this line. The digest holds the current
  // frame number, at which SessionReplayer stops without playing it.
  out_ << replay_lines::end(CurrentDigest(static_cast<int>(engine_.time().frameCount)), crc_)
       << '\n';
  out_.close();
}

}  // namespace crumble
