// crumble: the game. Opens a window when there is a display (the mouse is
// the finger); with --headless, or without a display, runs the same game
// without one. It can record a session into a replay file and play one back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "app/command_line.h"
#include "app/desktop.h"
#include "app/game_session.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/child_process.h"
#include "engine/platform/files.h"
#include "engine/platform/folder_lock.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/boot/already_open.h"
#include "game/save/data_manager.h"
#include "game/services/simulated_ads.h"
#include "game/tools/autoplay.h"
#include "game/tools/game_rules.h"
#include "game/tools/replay_player.h"
#include "game/tools/replay_recorder.h"
#include "game/tools/workshop.h"

namespace {

/// When main() began: the start-up figure of a run of --frames counts from here.
double gStartedAt = 0.0;

/// Runs frames in the window (when there is one and it is wanted) or
/// headless, calling `before` before each; stops when it returns false or
/// after `frames` frames (0: no limit). Returns whether a window was used.
bool play(eng::Engine& engine, const crumble::Options& opt, bool fixedStep, int frames,
          int headlessFrames, const std::function<bool()>& before,
          const std::function<void()>& headlessStarts) {
  bool windowed = false;
  if (!opt.headless) {
    std::string why;
    crumble::DesktopOptions desktop;
    desktop.frames = frames;
    desktop.fixedStep = fixedStep;
    // A run of fixed frames is a measurement or a test: no cap unless asked.
    desktop.fps = opt.fps.value_or(opt.frames ? 0 : 60);
    desktop.screenshot = opt.screenshot;
    desktop.debugOverlay = opt.debug;
    desktop.beforeFrame = before;
    desktop.startedAt = gStartedAt;
    windowed = crumble::runDesktop(engine, desktop, why);
    if (!windowed) std::fprintf(stderr, "crumble: %s; running headless\n", why.c_str());
  }
  if (!windowed) {
    headlessStarts();
    if (!opt.screenshot.empty()) std::fprintf(stderr, "crumble: no screenshot without a window\n");
    // As fast as the machine goes: game time is the frames' time, not the clock's.
    const int n = frames ? frames : headlessFrames;
    for (int f = 0; n == 0 || f < n; ++f) {
      if (before && !before()) break;
      engine.step(1.0 / 60.0);
      if (f == 0 && opt.frames)
        std::printf("headless: first frame done %.1f ms after the start\n",
                    1000.0 * (eng::secondsNow() - gStartedAt));
    }
  }
  return windowed;
}

/// A data folder of a run's own under the temporary folder, removed with
/// it: `prefix` and a random number ("crumble-replay/" puts it in a folder).
struct ScratchFolder {
  std::filesystem::path path;
  explicit ScratchFolder(const std::string& prefix) {
    std::error_code ec;
    path = std::filesystem::temp_directory_path(ec) /
           (prefix + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::remove_all(path, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

int replay(const crumble::Options& opt) {
  // A data folder of the replay's own: the player's saves are never touched.
  const ScratchFolder scratch("crumble-replay/");
  const std::filesystem::path& folder = scratch.path;
  eng::setDataFolder(folder);
  std::string build, why;
  {
    eng::Engine probe(eng::EngineConfig{folder, {}});
    build = crumble::ReplayBuild(probe);
  }
  const auto r = crumble::LoadReplay(opt.replay, build, why);
  if (!r) {
    std::fprintf(stderr, "crumble: %s\n", why.c_str());
    return 3;
  }
  if (opt.verify && !r->digest) {
    std::fprintf(stderr,
                 "crumble: %s has no digest (the recording did not finish): nothing to verify\n",
                 opt.replay.c_str());
    return 3;
  }
  eng::Log::setEchoLevel(eng::LogLevel::Error);  // making the fresh account is no news
  const bool prepared = crumble::PrepareReplayFolder(*r, folder, why);
  eng::Log::setEchoLevel(opt.debug ? eng::LogLevel::Info : eng::LogLevel::Warning);
  if (!prepared) {
    std::fprintf(stderr, "crumble: %s\n", why.c_str());
    return 3;
  }
  eng::Random::seed(r->seed);
  if (r->row >= 0) crumble::BattleController::sStartLevelId = r->row;
  int code = 0;
  {
    eng::Engine engine(eng::EngineConfig{folder, {}});
    crumble::SimulatedAdNetwork& ads = crumble::startServices(engine);
    ads.setAutoClose(r->adsAutoClose);
    crumble::SessionReplayer player(engine, *r, opt.verify);
    play(
        engine, opt, true, 0, 0, [&] { return player.beforeFrame(); }, [] {});
    const crumble::ReplayDigest got =
        crumble::CurrentDigest(static_cast<int>(engine.time().frameCount));
    std::printf("replay: %s\n", got.text().c_str());
    if (opt.verify) {
      if (got == *r->digest && player.firstDifference() < 0) {
        std::printf("replay: the same as recorded\n");
      } else {
        std::printf("replay: recorded %s\n", r->digest->text().c_str());
        if (player.firstDifference() >= 0)
          std::printf("replay: the runs part at frame %d (the first pose sample that differs)\n",
                      player.firstDifference());
        code = 1;
      }
    }
    crumble::stopServices(engine);
  }
  return code;
}

/// A second game on a data folder another game owns: it says so (in a
/// window, until closed, when there is one) and plays nothing. Its own
/// engine lives in a folder of its own, so nothing is written in the owned one.
int alreadyOpen(const crumble::Options& opt, const std::filesystem::path& folder) {
  const std::string text = crumble::AlreadyOpenText(folder.string());
  std::fprintf(stderr, "crumble: %s\n", text.c_str());
  if (!opt.headless) {
    const ScratchFolder own("crumble-already-open-");
    {
      eng::Engine engine(eng::EngineConfig{own.path, {}});
      bool closed = false;
      crumble::BuildAlreadyOpenScreen(engine, folder.string(), [&closed] { closed = true; });
      crumble::DesktopOptions desktop;
      desktop.frames = opt.frames.value_or(0);
      desktop.screenshot = opt.screenshot;
      desktop.report = false;
      desktop.beforeFrame = [&closed] { return !closed; };
      std::string why;
      crumble::runDesktop(engine, desktop, why);
    }
  }
  return 6;
}

}  // namespace

int main(int argc, char** argv) {
  gStartedAt = eng::secondsNow();
  const crumble::ParseResult parsed = crumble::parseCommandLine(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "crumble: %s\n%s", parsed.error.c_str(), crumble::usage().c_str());
    return 2;
  }
  const crumble::Options& opt = parsed.options;
  if (opt.help) {
    std::fputs(crumble::usage().c_str(), stdout);
    return 0;
  }
  // The console shows warnings and errors; --debug shows the diagnostic lines too.
  eng::Log::setEchoLevel(opt.debug ? eng::LogLevel::Info : eng::LogLevel::Warning);
  if (!opt.replay.empty()) return replay(opt);
  if (!opt.dataDir.empty()) eng::setDataFolder(opt.dataDir);
  // A shared tower is read and built once before anything else, and plays
  // in a data folder of its own: the campaign's save is neither read nor
  // written, whatever the tower's play earns.
  std::optional<crumble::SharedTower> shared;
  std::unique_ptr<ScratchFolder> sharedData;
  if (!opt.tower.empty()) {
    std::string why;
    shared = crumble::OpenTowerCodeOrFile(opt.tower, why);
    if (!shared) {
      std::fprintf(stderr, "crumble: %s\n", why.c_str());
      return 2;
    }
    sharedData = std::make_unique<ScratchFolder>("crumble-tower-");
    eng::setDataFolder(sharedData->path);
  }
  // One game owns a data folder; a second one started on it plays nothing.
  const eng::FolderLock owner(eng::dataFolder());
  if (owner.busy()) return alreadyOpen(opt, owner.folder());
  if (!owner.held())
    std::fprintf(stderr, "crumble: the data folder has no lock (%s); playing on\n",
                 owner.error().c_str());
  // A recorded session needs its seed: one is drawn when none is given.
  std::uint32_t seed = opt.seed.value_or(0);
  if (!opt.record.empty() && !opt.seed) seed = std::random_device{}();
  if (opt.seed || !opt.record.empty()) eng::Random::seed(seed);

  eng::Engine engine;
  if (opt.level) {
    if (const std::string why = crumble::CheckStartLevel(engine, *opt.level); !why.empty()) {
      std::fprintf(stderr, "crumble: %s\n%s", why.c_str(), crumble::usage().c_str());
      return 2;
    }
    crumble::BattleController::sStartLevelId = *opt.level;
  }
  if (shared) crumble::UseSharedTower(engine, *shared);
  crumble::BattleController::sStartStock = opt.stock;
  if (opt.workshop) crumble::Workshop::sOpenFile = opt.workshopFile;
  // A designer's game (--debug) with the tower tool beside it: the
  // workshop's Export adds a tower to the content this game reads.
  if (opt.debug) {
    const auto tool = eng::ChildProcess::self().parent_path() / "tower-tool";
    std::error_code ec;
    if (std::filesystem::is_regular_file(tool, ec)) {
      crumble::Workshop::sExporter = tool;
      crumble::Workshop::sExportContent = engine.resources().contentFolder();
    }
  }
  crumble::SimulatedAdNetwork& ads =
      crumble::startServices(engine, opt.workshop ? "Workshop" : std::string());

  std::unique_ptr<crumble::AutoPlayer> autoplay;
  if (opt.autoplay) {
    const crumble::AutoPlayOptions options = crumble::AutoPlayOptionsOf(opt);
    if (!options.pictures.empty()) std::filesystem::create_directories(options.pictures);
    autoplay = std::make_unique<crumble::AutoPlayer>(engine, options);
  }
  // The built-in player under --debug checks the game's rules after every
  // frame: a broken one is an error line, and the run fails.
  std::unique_ptr<crumble::GameRules> rules;
  if (opt.autoplay && opt.debug) rules = std::make_unique<crumble::GameRules>(engine);
  std::unique_ptr<crumble::SessionRecorder> recorder;
  if (!opt.record.empty()) {
    recorder = std::make_unique<crumble::SessionRecorder>(engine, opt.record, seed,
                                                          opt.level.value_or(-1), opt.headless);
    if (!recorder->error().empty()) {
      std::fprintf(stderr, "crumble: %s\n", recorder->error().c_str());
      return 3;
    }
  }
  const double began = eng::secondsNow();
  const int frames = opt.frames.value_or(0);
  // Headless, the game alone runs 600 frames; the autoplay player plays on (or to --levels).
  const int headlessFrames = autoplay ? 0 : 600;
  auto before = [&] {
    if (recorder) recorder->beforeFrame();
    if (rules)
      for (const std::string& line : rules->takeBroken()) eng::Log::error("rule broken: " + line);
    if (!autoplay) return true;
    autoplay->beforeFrame();
    return !autoplay->finished();
  };
  // Without a window nobody can close an ad: each closes itself when its countdown ends.
  play(engine, opt, recorder != nullptr, frames, headlessFrames, before, [&] {
    ads.setAutoClose(true);
    if (recorder) recorder->setAdsAutoClose(true);
  });
  if (autoplay) autoplay->printSummary(eng::secondsNow() - began);
  if (recorder) recorder->finish();
  // A run whose progress could not be saved says so last, and fails.
  std::string trouble;
  if (crumble::DataManager* data = crumble::DataManager::mInstance) {
    data->Flush();
    data->CheckSaves();
    trouble = data->SaveTrouble();
  }
  crumble::stopServices(engine);
  if (!trouble.empty()) {
    std::fprintf(stderr, "crumble: %s\n", trouble.c_str());
    return 1;
  }
  if (autoplay && autoplay->gaveUp()) return 4;
  if (rules && rules->brokenCount() > 0) {
    std::fprintf(stderr, "crumble: %d of the game's rules were broken\n", rules->brokenCount());
    return 5;
  }
  return 0;
}
