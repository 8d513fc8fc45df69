// crumble in the browser: the same game on a WebGL 2 canvas, one frame per
// browser frame. Touches are fingers (the mouse too), Escape is the back key,
// and the save folder lives in the browser's persistent storage (IndexedDB),
// copied there after every write that reached the disk. The page's query
// string is the command line: ?level=5&autoplay&debug (the page says which
// options it reads). One tab owns the save; the back gesture is Escape.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/game_session.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/file_writer.h"
#include "engine/platform/preferences.h"
#include "engine/platform/sdl/sdl_audio.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/screen_capture.h"
#include "engine/scene/engine.h"
#include "engine/ui/widgets.h"
#include "game/battle/battle_controller.h"
#include "game/boot/main_ui.h"
#include "game/save/data_manager.h"
#include "game/services/platform_services.h"
#include "game/services/simulated_ads.h"
#include "game/tools/autoplay.h"
#include "game/tools/visual_helpers.h"

namespace {

constexpr const char* kSaveFolder = "/save";
constexpr const char* kContentFolder = "/content";
constexpr const char* kFont = "/fonts/DejaVuSans-Bold.ttf";

class WebBridge : public crumble::PlatformBridge {
 public:
  // A page cannot send itself to the background.
  void moveTaskToBack() override { eng::Log::info("back to the home screen: not in a browser"); }
  void openUrl(const std::string& url) override {
    const std::string link = crumble::webLinkFor(url);
    MAIN_THREAD_EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, link.c_str());
  }
};

/// Everything a frame needs; it lives until the page goes away.
struct WebGame {
  crumble::Options options;
  std::unique_ptr<eng::Engine> engine;
  std::unique_ptr<eng::SdlWindow> window;
  std::unique_ptr<eng::GlRenderer> renderer;
  std::unique_ptr<crumble::AutoPlayer> autoplay;
  double last = 0.0;
  double startedAt = 0.0;
  double periodStart = 0.0;  // of the frames counted in `frameMs`
  long frames = 0;
  int cssWidth = 0, cssHeight = 0;
  std::vector<double> frameMs;
  std::string shownLevel;  // what the HUD's level badge says
  std::string savedLevel;  // the account's level
  std::uint64_t prefsSaves = 0;
};

WebGame* game = nullptr;

/// The drawing buffer's pixels per CSS pixel: the screen's own ratio, but
/// at most kMaxPixelRatio and within kPixelBudget pixels. A phone's 3x makes
/// a 1170 x 2532 buffer that the browser's rasteriser fills at about 20
/// frames a second on two cores; half a million pixels (1.25x on a 390 x 844
/// phone) keeps text sharp and costs about what 1x does.
constexpr double kMaxPixelRatio = 2.0;
constexpr double kPixelBudget = 0.52e6;

double pixelRatio(int cssWidth, int cssHeight) {
  const double screen = std::max(1.0, emscripten_get_device_pixel_ratio());
  const double budget = std::sqrt(kPixelBudget / std::max(1.0, 1.0 * cssWidth * cssHeight));
  return std::max(1.0, std::min({screen, kMaxPixelRatio, budget}));
}

/// The canvas takes the window's height and a portrait width (9:16 at most),
/// and a drawing buffer of that size times pixelRatio().
void fitCanvas(WebGame& g) {
  const int height = std::max(1, EM_ASM_INT({ return window.innerHeight; }));
  const int width =
      std::max(1, std::min(EM_ASM_INT({ return window.innerWidth; }), height * 9 / 16 + 1));
  if (width != g.cssWidth || height != g.cssHeight) {
    g.cssWidth = width;
    g.cssHeight = height;
    g.window->resize(width, height);
  }
  // The window sizes its buffer at the screen's full ratio (on a resize, too).
  const double ratio = pixelRatio(width, height);
  const int bw = static_cast<int>(std::lround(width * ratio)),
            bh = static_cast<int>(std::lround(height * ratio));
  int cw = 0, ch = 0;
  emscripten_get_canvas_element_size("#canvas", &cw, &ch);
  if (cw != bw || ch != bh) emscripten_set_canvas_element_size("#canvas", bw, bh);
  g.window->setDrawableSize(bw, bh);
}

/// One console line when the HUD's level or the account's level changes:
/// what a player sees and what the save holds, for whoever drives the page.
void reportLevels(WebGame& g) {
  const crumble::MainUI* hud = crumble::MainUI::mInstance;
  if (hud && hud->mLevelNumText && hud->mLevelNumText->text != g.shownLevel) {
    g.shownLevel = hud->mLevelNumText->text;
    std::printf("crumble: the HUD shows level %s\n", g.shownLevel.c_str());
  }
  const crumble::DataManager* data = crumble::DataManager::mInstance;
  const auto* level = data ? data->getDataItemDeep("Account.Level") : nullptr;
  if (level && level->mValue != g.savedLevel) {
    g.savedLevel = level->mValue;
    std::printf("crumble: the account is at level %s\n", g.savedLevel.c_str());
  }
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void frame() {
  WebGame& g = *game;
  fitCanvas(g);
  g.window->pollEvents(g.engine->input());
  const double now = eng::secondsNow();
  // A tab in the background gets no frames; the game goes on where it was.
  const double dt = std::clamp(now - g.last, 0.0, 0.1);
  g.last = now;
  if (g.autoplay) {
    g.autoplay->beforeFrame();
    if (g.autoplay->finished()) {
      // ?autoplay&levels=N: the levels are played; the page stops there.
      g.autoplay->printSummary(now - g.startedAt);
      std::printf("crumble: autoplay finished\n");
      emscripten_cancel_main_loop();
      return;
    }
  }
  const eng::Vec2 size = g.window->drawableSize();
  const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
  g.engine->step(dt);
  // The preferences are written at the end of a frame, not by the writer.
  if (g.engine->prefs().saves() != g.prefsSaves) {
    g.prefsSaves = g.engine->prefs().saves();
    MAIN_THREAD_EM_ASM({ Module.crumbleSync(); });
  }
  g.renderer->render(w, h);
  eng::ScreenCapture::of(*g.engine).process();
  g.frameMs.push_back(1000.0 * (eng::secondsNow() - now));
  reportLevels(g);
  if (++g.frames == 1) std::printf("crumble: ready (%dx%d pixels)\n", w, h);
  if (g.frames % 300 == 0) {
    const double seconds = eng::secondsNow() - g.periodStart;
    std::printf(
        "crumble: frame %ld, %.1f fps, frame work median %.2f ms; last frame %d draw calls for "
        "%d mesh instances\n",
        g.frames, g.frameMs.size() / std::max(seconds, 1e-9), median(g.frameMs),
        g.renderer->stats().drawCalls, g.renderer->stats().meshInstances);
    g.frameMs.clear();
    g.periodStart = eng::secondsNow();
  }
}

}  // namespace

/// Called by the page once the save folder has been read from storage.
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_start() {
  WebGame& g = *game;
  g.engine = std::make_unique<eng::Engine>(eng::EngineConfig{kSaveFolder, kContentFolder});
  // Each write that reached the (in-memory) disk goes on to lasting storage.
  g.engine->service<eng::FileWriter>().setWrittenHook(
      [](const std::filesystem::path&) { MAIN_THREAD_EM_ASM({ Module.crumbleSync(); }); });
  crumble::startServices(*g.engine);

  eng::WindowOptions windowOptions;
  std::string error;
  g.window = eng::SdlWindow::open(windowOptions, error);
  if (!g.window) {
    std::fprintf(stderr, "crumble: %s\n", error.c_str());
    return;
  }
  std::printf("crumble: %s\n", g.window->describeContext().c_str());
  if (auto audio = eng::makeSdlAudioBackend(*g.engine))
    eng::AudioSystem::of(*g.engine).setBackend(std::move(audio));
  crumble::PlatformServices::get().bridge = std::make_unique<WebBridge>();
  g.renderer = std::make_unique<eng::GlRenderer>(*g.engine, eng::FontBake(kFont));
  // ?debug: the debug overlay, as on the desktop.
  g.renderer->debugOverlay = g.options.debug;
  crumble::DrawShpere::sDebugOverlay = g.options.debug;
  if (g.options.autoplay) {
    crumble::AutoPlayOptions autoplay;
    autoplay.levels = g.options.levels.value_or(0);
    if (g.options.seed) autoplay.seed = *g.options.seed;
    g.autoplay = std::make_unique<crumble::AutoPlayer>(*g.engine, autoplay);
  }
  g.last = g.periodStart = g.startedAt = eng::secondsNow();
  emscripten_set_main_loop(frame, 0, false);
}

/// The page says whether the browser's storage takes the saves: `why` is
/// what failed, or empty once a copy went through again.
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_storage(const char* why) {
  if (crumble::DataManager* data = crumble::DataManager::mInstance)
    data->SetStorageTrouble(
        why && *why ? std::string("Progress cannot be stored in the browser (") + why + ")"
                    : std::string());
}

/// Another tab owns the save: this one saves nothing (the page reloads when
/// it takes over, to start from the owner's progress).
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_another_tab() {
  if (crumble::DataManager* data = crumble::DataManager::mInstance)
    for (const char* group : {"Account", "Audio"})
      data->BlockSaves(group, "the game is open in another tab");
}

/// The system's back gesture: the game's back key.
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_back() {
  if (game && game->engine) game->engine->input().pressKey(eng::key::Escape);
}

int main(int argc, char** argv) {
  const crumble::ParseResult parsed = crumble::parseCommandLine(argc, argv);
  game = new WebGame;  // lives as long as the page
  if (!parsed.error.empty())
    std::fprintf(stderr, "crumble: %s (the page's query string is ignored)\n",
                 parsed.error.c_str());
  else
    game->options = parsed.options;
  eng::Log::setEchoLevel(game->options.debug ? eng::LogLevel::Info : eng::LogLevel::Warning);
  if (game->options.seed) eng::Random::seed(*game->options.seed);
  if (game->options.level) crumble::BattleController::sStartLevelId = *game->options.level;
  // The save folder comes from IndexedDB first; the game starts once it is there.
  MAIN_THREAD_EM_ASM(
      {
        FS.mkdir(UTF8ToString($0));
        FS.mount(IDBFS, {}, UTF8ToString($0));
        FS.syncfs(
            true, function(err) {
              if (err) console.error("crumble: the saved data could not be read: " + err);
              // The game starts once the page knows whether this tab owns the save.
              Module.crumbleOwnerKnown.then(function() {
                Module._crumble_start();
                if (!Module.crumbleIsOwner()) Module._crumble_another_tab();
              });
            });
      },
      kSaveFolder);
  return 0;
}
