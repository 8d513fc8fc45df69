// Frame times of the real game in a 540 x 960 window (run it under Xvfb:
// Mesa's software rasteriser draws). The game boots into the heaviest level
// of the table; after the boot and the tower's reveal (shader compilation
// included) it measures: the standing tower, the autoplay player knocking it
// down, and the new-skin offer with its turning cannon preview over the
// level. For each: the median and 95th-percentile frame (input, steps,
// drawing, swap), and the draw calls and mesh instances of the last frame.
// Usage: bench_render [frames per part]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/scene/engine.h"
#include "game/battle/battle_controller.h"
#include "game/battle/level_flow.h"
#include "game/boot/game_scenes.h"
#include "game/boot/main_ui.h"
#include "game/level/game_controller.h"
#include "game/level/level_config.h"
#include "game/level/tower_setting.h"
#include "game/services/platform_services.h"
#include "game/shooting/player_controller.h"
#include "game/skins/skin_manager.h"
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
  auto* battle = crumble::BattleController::mInstance.get();
  auto* game = crumble::GameController::mInstance.get();
  int best = 0;
  size_t most = 0;
  for (size_t r = 0; r < battle->mLevelConfig->mLevels.size(); ++r) {
    game->ChangeTower(battle->mLevelConfig->mLevels[r]->mTowerName);
    engine.step(1.0 / 60.0);
    const size_t n = game->mCurrentTower ? game->mCurrentTower->mCubesRigidbody.size() : 0;
    if (n > most) {
      most = n;
      best = static_cast<int>(r);
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(30, std::atoi(argv[1])) : 600;
  eng::Log::setEchoLevel(eng::LogLevel::Error);
  const auto data = std::filesystem::temp_directory_path() / "crumble-bench-render";
  std::filesystem::remove_all(data);
  eng::Engine engine(eng::EngineConfig{data, {}});
  eng::WindowOptions options;
  options.vsync = false;
  std::string error;
  auto window = eng::SdlWindow::open(options, error);
  if (!window) {
    std::printf("no window (%s)\n", error.c_str());
    return 1;
  }
  crumble::RegisterGameScenes(engine);
  engine.scenes().loadScene(crumble::kFirstScene);
  eng::GlRenderer renderer(engine, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  auto frame = [&] {
    window->pollEvents(engine.input());
    const eng::Vec2 size = window->drawableSize();
    engine.step(1.0 / 60.0);
    renderer.render(static_cast<int>(size.x), static_cast<int>(size.y));
    window->swap();
  };
  auto ready = [&] {
    auto* p = crumble::PlayerController::mInstance.get();
    auto* b = crumble::BattleController::mInstance.get();
    auto* g = crumble::GameController::mInstance.get();
    return p && p->mCanShoot && !p->mIsPause && b && !b->mIsPause && g && g->mCurrentTower &&
           !g->mCurrentTower->mCubesRigidbody.empty();
  };
  for (int i = 0; i < 2000 && !ready(); ++i) frame();
  // The heaviest tower, placed as a level places it, then revealed.
  auto* battle = crumble::BattleController::mInstance.get();
  battle->mLevelId = heaviestRow(engine);
  battle->StartNextLevel();
  for (int i = 0; i < 2000 && !ready(); ++i) frame();
  for (int i = 0; i < 60; ++i) frame();  // settled, every shader compiled
  const std::string tower = crumble::GameController::mInstance->mCurrentTower->object().name;

  auto measure = [&](const char* part, auto&& before) {
    std::vector<double> ms;
    const long blocked = blocks();
    double last = eng::secondsNow();
    for (int i = 0; i < frames; ++i) {
      before();
      frame();
      const double now = eng::secondsNow();
      ms.push_back(1000.0 * (now - last));
      last = now;
    }
    double total = 0;
    for (double m : ms) total += m;
    const double waits = static_cast<double>(blocks() - blocked) / frames;
    std::printf(
        "%-24s median %6.2f ms, 95th %6.2f ms, worst %6.2f ms (%5.1f fps); %2d draw calls, "
        "%3d mesh instances; the main thread blocks %.1f times a frame\n",
        part, percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0),
        1000.0 * frames / total, renderer.stats().drawCalls, renderer.stats().meshInstances, waits);
  };
  std::printf("row %d (%s), %d frames a part, 540 x 960\n", battle->mLevelId, tower.c_str(),
              frames);
  measure("standing tower", [] {});
  crumble::AutoPlayOptions play;
  play.takeOffers = false;
  play.out = stderr;
  crumble::AutoPlayer player(engine, play);
  measure("autoplay knocking down", [&] { player.beforeFrame(); });
  // The new-skin offer: its preview camera draws the turning cannon.
  if (auto* skins = crumble::SkinManager::mInstance.get()) skins->mUnlockedIndex = 2;
  crumble::flow::OfferNewSkin(10);
  measure("skin offer open", [] {});
  return 0;
}
