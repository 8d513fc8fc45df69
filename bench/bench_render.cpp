// Frame times of the real game in its own window loop (540 x 960; run it
// under Xvfb, where Mesa's software rasteriser draws). The game starts at
// the heaviest row of the level table on a data folder of its own, the
// built-in player plays, and the run is cut into parts:
//   standing tower   the tower after its reveal, untouched
//   knocking down    the built-in player's shots, until the level is won
//   result panel     the panel's stars, chest and offer
//   stand-in ad      the rewarded video the player takes on the panel
//   skin offer       the new-cannon offer that follows (at level 10)
// For each: frames, the median, 95th percentile and worst frame work (input,
// steps, drawing, swap), and the draw calls and mesh instances a frame,
// averaged over the part. Usage: bench_render [frames of the standing and
// offer parts, default 600] [--pictures DIR]: with DIR, a PNG of each part's
// 120th frame ("standing-tower.png" and so on), not timed. The steps are
// fixed, so two builds' pictures compare byte for byte, all but the offer's
// no-video mark, which follows when the stand-in ad network has a video.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop.h"
#include "app/game_session.h"
#include "engine/core/log.h"
#include "engine/render/screen_capture.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/level/game_controller.h"
#include "game/level/level_config.h"
#include "game/level/tower_builder.h"
#include "game/level/tower_setting.h"
#include "game/rewards/settle_panel.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"
#include "game/shooting/player_controller.h"
#include "game/skins/watch_get_skin_panel.h"
#include "game/tools/autoplay.h"

namespace {

/// How often this thread has blocked (gave up the processor waiting) so far.
long blocks() {
  std::FILE* f = std::fopen("/proc/thread-self/status", "r");
  if (!f) return 0;
  char line[256];
  long n = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1) break;
  std::fclose(f);
  return n;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1,
                    static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

/// The row of the level table whose tower has the most blocks.
int heaviestRow(eng::Engine& engine) {
  const auto rows = crumble::ReadLevelTable(crumble::LevelTableAsset(engine.resources()));
  int best = 0;
  size_t most = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto packed = engine.resources().loadText("towers/" + rows[r]->mTowerName + ".tower");
    if (!packed) continue;
    size_t blocks = 0;
    try {
      blocks =
          crumble::ParseTowerText(crumble::ConfigManager::DecompressString(*packed), "").size();
    } catch (const std::exception&) {
    }
    if (blocks > most) {
      most = blocks;
      best = static_cast<int>(r);
    }
  }
  return best;
}

struct Part {
  std::vector<double> ms;
  long draws = 0, instances = 0, blocked = 0, bytes = 0, gathered = 0;
};

bool shown(const eng::Object* o) {
  return o && o->activeInHierarchy();
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  std::filesystem::path pictures;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pictures" && i + 1 < argc)
      pictures = argv[++i];
    else if (arg[0] != '-')
      frames = std::max(30, std::atoi(argv[i]));
    else {
      std::printf("usage: bench_render [FRAMES] [--pictures DIR]\n");
      return 2;
    }
  }
  if (!pictures.empty()) {
    std::error_code made;
    std::filesystem::create_directories(pictures, made);
    if (made) {
      std::printf("cannot make %s: %s\n", pictures.string().c_str(), made.message().c_str());
      return 1;
    }
  }
  eng::Log::setEchoLevel(eng::LogLevel::Error);
  // A data folder of this run's own: two runs at once do not meet.
  std::string pattern = (std::filesystem::temp_directory_path() / "crumble-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::printf("no temporary folder\n");
    return 1;
  }
  const std::filesystem::path data = pattern;
  int status = 0;
  {
    eng::Engine engine(eng::EngineConfig{data, {}});
    const int row = heaviestRow(engine);
    crumble::BattleController::sStartLevelId = row;
    crumble::SimulatedAdNetwork& ads = crumble::startServices(engine);
    (void)ads;
    // Level number 9: the win leads to the new-cannon offer of level 10.
    if (crumble::DataManager* save = crumble::DataManager::mInstance)
      save->AddData("Account.LevelIndex", "9", "");

    crumble::AutoPlayOptions play;
    play.out = stderr;
    crumble::AutoPlayer player(engine, play);
    enum Phase { Boot, Settle, Standing, Knocking, Won, Panel, Offer, Done } phase = Boot;
    const char* names[] = {"",           "", "standing tower", "knocking down", "", "result panel",
                           "skin offer", ""};
    std::map<std::string, Part> parts;
    std::vector<std::string> order;
    std::string current;  // the part the coming frame belongs to
    int count = 0, startLevel = 0;
    std::map<std::string, int> partFrames;  // of each part so far, for its picture
    constexpr int kPictureFrame = 120;
    bool pictured = false;  // the coming frame writes a picture: it is not timed
    long blockedAt = 0;

    auto ready = [] {
      auto* p = crumble::PlayerController::mInstance.get();
      auto* b = crumble::BattleController::mInstance.get();
      auto* g = crumble::GameController::mInstance.get();
      return p && p->mCanShoot && !p->mIsPause && b && !b->mIsPause && g && g->mCurrentTower &&
             !g->mCurrentTower->mCubesRigidbody.empty();
    };
    auto adUp = [&] {
      for (eng::Object* root : engine.scenes().persistentScene().rootObjects())
        if (root->name == "SimulatedAd" && root->activeInHierarchy()) return true;
      return false;
    };
    crumble::DesktopOptions window;
    window.fps = 0;
    window.vsync = false;
    window.fixedStep = true;
    window.report = false;
    window.beforeFrame = [&] {
      crumble::MainUI* hud = crumble::MainUI::mInstance;
      ++count;
      switch (phase) {
        case Boot:
          if (ready()) phase = Settle, count = 0;
          break;
        case Settle:  // every shader compiled, the tower asleep
          if (count > 120) phase = Standing, count = 0, startLevel = hud->mLevelIndex;
          break;
        case Standing:
          if (count > frames) phase = Knocking;
          break;
        case Knocking:
          if (hud->mLevelIndex != startLevel) phase = Won;  // the win
          break;
        case Won:
          if (shown(&hud->mSettlePanel->object())) phase = Panel;
          break;
        case Panel:
          if (shown(&hud->mWatchGetSkinPanel->object())) phase = Offer, count = 0;
          break;
        case Offer:
          if (count > frames) phase = Done;
          break;
        case Done:
          return false;
      }
      if (phase >= Knocking && phase <= Panel) player.beforeFrame();
      current = phase == Panel && adUp() ? "stand-in ad" : names[phase];
      if (!pictures.empty() && !current.empty() && ++partFrames[current] == kPictureFrame) {
        std::string file = current + ".png";
        std::replace(file.begin(), file.end(), ' ', '-');
        eng::ScreenCapture::of(engine).captureScreenshot(pictures / file);
        pictured = true;
      }
      blockedAt = blocks();
      return true;
    };
    window.afterFrame = [&](const crumble::FrameReport& f) {
      if (current.empty() || std::exchange(pictured, false)) return;
      if (!parts.count(current)) order.push_back(current);
      Part& p = parts[current];
      p.ms.push_back(f.workMs);
      p.draws += f.drawCalls;
      p.instances += f.meshInstances;
      p.bytes += f.sceneBytes;
      p.gathered += f.gathered;
      p.blocked += blocks() - blockedAt;
    };
    std::string error;
    if (!crumble::runDesktop(engine, window, error)) {
      std::printf("no window (%s)\n", error.c_str());
      status = 1;
    } else {
      const auto* tower = crumble::GameController::mInstance.get();
      std::printf("row %d, 540 x 960%s\n", row,
                  tower && tower->mCurrentTower ? "" : " (the tower is gone)");
      for (const std::string& name : order) {
        const Part& p = parts[name];
        const double n = static_cast<double>(p.ms.size());
        std::printf(
            "%-16s %5zu frames: median %6.2f ms, 95th %6.2f ms, worst %6.2f ms; %5.1f draw calls, "
            "%5.1f mesh instances a frame; the main thread blocks %.1f times a frame; %.0f bytes "
            "of mesh data sent a frame; %.0f components looked at by the gather a frame\n",
            name.c_str(), p.ms.size(), percentile(p.ms, 0.5), percentile(p.ms, 0.95),
            percentile(p.ms, 1.0), p.draws / n, p.instances / n, p.blocked / n, p.bytes / n,
            p.gathered / n);
      }
    }
    crumble::stopServices(engine);
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return status;
}
