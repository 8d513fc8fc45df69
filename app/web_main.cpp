// crumble in the browser: the same game on a WebGL 2 canvas, one frame per
// browser frame. Touches are fingers (the mouse too), Escape is the back key,
// and the save folder lives in the browser's persistent storage (IndexedDB),
// copied there after every write that reached the disk. The page's query
// string is the command line: ?level=5&autoplay&debug (the page says which
// options it reads). One tab owns the save; the back gesture closes the topmost
// panel; a hidden page pauses; a lost graphics context is made again. In a
// worker the page starts, the program plays a shared tower headless (the
// workshop's proof) and prints what the desktop's --headless run prints.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/game_session.h"
#include "app/page_query.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/file_writer.h"
#include "engine/platform/preferences.h"
#include "engine/platform/sdl/sdl_audio.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/screen_capture.h"
#include "engine/render/view_resolution.h"
#include "engine/scene/engine.h"
#include "engine/ui/widgets.h"
#include "game/battle/battle_controller.h"
#include "game/boot/back_gesture.h"
#include "game/boot/main_ui.h"
#include "game/boot/notice.h"
#include "game/save/data_manager.h"
#include "game/services/platform_services.h"
#include "game/services/simulated_ads.h"
#include "game/tools/autoplay.h"
#include "game/tools/visual_helpers.h"
#include "game/tools/workshop.h"

namespace {

constexpr const char* kSaveFolder = "/save";
// A shared tower's play: in memory, gone with the page.
constexpr const char* kSharedTowerFolder = "/shared-tower";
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
  /// The 3D view's resolution, kept where the frame rate holds.
  std::unique_ptr<eng::ViewResolution> view;
  double ratio = 0.0;  // the drawing buffer's pixels per CSS pixel
  double last = 0.0;
  double startedAt = 0.0;
  double periodStart = 0.0;  // of the frames counted in `frameMs`
  long frames = 0;
  int cssWidth = 0, cssHeight = 0;
  std::pair<int, int> viewSize{0, 0};  // the 3D view's pixels, as last said
  std::vector<double> frameMs;
  int interfaceKept = 0;             // frames of `frameMs` whose interface was as the frame before
  std::string shownLevel;            // what the HUD's level badge says
  std::string savedLevel;            // the account's level
  std::string topPanel = "nothing";  // what a back gesture would close
  std::uint64_t prefsSaves = 0;
  bool paused = false;      // the page is hidden or frozen, or another tab took over
  bool handedOver = false;  // another tab plays: this game never goes on
  bool soundOpened = false;
  int lostContexts = 0;  // 1: the 3D view's, 2: the interface's, until restored
};

WebGame* game = nullptr;

/// The drawing buffer's pixels per CSS pixel: the screen's own ratio (at most
/// kMaxPixelRatio), so the interface's text and icons are as sharp as the
/// screen. The 3D view under it is drawn at the resolution the frame rate
/// allows (ViewResolution), between the screen's own and a floor of
/// kViewFloorCss pixels per CSS pixel; it starts at kViewStartCss.
constexpr double kMaxPixelRatio = 4.0;
constexpr double kViewFloorCss = 0.5;
constexpr double kViewStartCss = 1.25;

double pixelRatio() {
  return std::clamp(emscripten_get_device_pixel_ratio(), 1.0, kMaxPixelRatio);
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
  const double ratio = pixelRatio();
  if (ratio != g.ratio) {
    // A new screen (or a zoom): the view's steps are made again for it.
    g.ratio = ratio;
    const auto css = [&](double pixelsPerCss) {
      return static_cast<float>(std::min(1.0, pixelsPerCss / ratio));
    };
    g.view = std::make_unique<eng::ViewResolution>(eng::ViewResolution::Settings{
        .ceiling = 1.0f, .floor = css(kViewFloorCss), .start = css(kViewStartCss)});
    std::printf(
        "crumble: the interface is drawn at %.2f pixels per CSS pixel; the 3D view between "
        "%.2f (its floor) and %.2f, as the frame rate allows\n",
        ratio, ratio * g.view->floor(), ratio * g.view->ceiling());
  }
  const int bw = static_cast<int>(std::lround(width * ratio)),
            bh = static_cast<int>(std::lround(height * ratio));
  // The interface's canvas lies over the view's, at the screen's resolution;
  // the view's has the pixels the frame rate allows, stretched by the page.
  MAIN_THREAD_EM_ASM({ Module.crumbleLayOut($0, $1, $2, $3); }, bw, bh, width, height);
  g.renderer->viewScale = g.view->scale();
  const auto [vw, vh] = g.renderer->viewSizeFor(bw, bh);
  int cw = 0, ch = 0;
  emscripten_get_canvas_element_size("#canvas", &cw, &ch);
  if (cw != vw || ch != vh) emscripten_set_canvas_element_size("#canvas", vw, vh);
  g.window->setDrawableSize(bw, bh);
}

/// One console line when the HUD's level, the account's level or the topmost
/// panel changes: what a player sees and what the save holds, for whoever
/// drives the page.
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
  const char* top = crumble::TopmostPanel(*g.engine);
  if (g.topPanel != (top ? top : "nothing")) {
    g.topPanel = top ? top : "nothing";
    std::printf("crumble: on top: %s\n", g.topPanel.c_str());
  }
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void frame() {
  WebGame& g = *game;
  if (g.paused || g.lostContexts) return;
  const double shownAt = eng::secondsNow();
  if (g.frames > 0 && g.view) g.view->frameShown(shownAt - g.last);
  fitCanvas(g);
  g.window->pollEvents(g.engine->input());
  const double now = eng::secondsNow();
  const double shown = now - g.last;  // since the frame before was drawn
  // A tab in the background gets no frames; the game goes on where it was.
  const double dt = std::clamp(shown, 0.0, 0.1);
  g.last = now;
  if (g.autoplay) {
    g.autoplay->beforeFrame();
    if (g.autoplay->finished()) {
      // ?autoplay&levels=N: the levels are played; the player goes on from
      // there (the last one's result panel is up).
      g.autoplay->printSummary(now - g.startedAt);
      std::printf("crumble: autoplay finished\n");
      g.autoplay.reset();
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
  g.interfaceKept += g.renderer->stats().interfaceKept;
  eng::ScreenCapture::of(*g.engine).process();
  g.frameMs.push_back(1000.0 * (eng::secondsNow() - now));
  reportLevels(g);
  const auto view = g.renderer->viewSize();
  if (view != g.viewSize && view.first > 0) {
    g.viewSize = view;
    std::printf(
        "crumble: the 3D view is drawn at %dx%d under the interface's %dx%d (%.2f pixels "
        "per CSS pixel; floor %.2f)\n",
        view.first, view.second, w, h, g.ratio * view.first / std::max(w, 1),
        g.ratio * g.view->floor());
  }
  if (++g.frames == 1) std::printf("crumble: ready (%dx%d pixels)\n", w, h);
  if (g.frames % 300 == 0) {
    const double seconds = eng::secondsNow() - g.periodStart;
    std::printf(
        "crumble: frame %ld, %.1f fps, frame work median %.2f ms; last frame %d draw calls for "
        "%d mesh instances; 3D view %dx%d; the interface kept as it was in %d of %zu frames\n",
        g.frames, g.frameMs.size() / std::max(seconds, 1e-9), median(g.frameMs),
        g.renderer->stats().drawCalls, g.renderer->stats().meshInstances, view.first, view.second,
        g.interfaceKept, g.frameMs.size());
    g.frameMs.clear();
    g.interfaceKept = 0;
    g.periodStart = eng::secondsNow();
  }
}

}  // namespace

namespace {

// The start, in steps of a few tens of milliseconds each, one browser task
// apiece, so the page answers (and its loading line moves) in between.
void startServicesStep(void*);
void openWindowStep(void*);
void makeRendererStep(void*);
void interfaceContextStep(void*);
void prepareStep(void*);
void beginPlayStep(void*);

void next(void (*step)(void*)) {
  emscripten_async_call(step, nullptr, 0);
}

void startServicesStep(void*) {
  WebGame& g = *game;
  // ?tower=CODE: that tower alone, in a data folder kept in memory only (the
  // campaign's save is neither read nor written). A bad code is named on
  // screen and the campaign plays as usual.
  std::optional<crumble::SharedTower> shared;
  std::string refused;
  if (!g.options.tower.empty()) {
    shared = crumble::OpenTowerCode(g.options.tower, refused);
    if (!shared) std::fprintf(stderr, "crumble: %s\n", refused.c_str());
    if (shared && g.options.level) crumble::BattleController::sStartLevelId = 0;
  }
  g.engine = std::make_unique<eng::Engine>(
      eng::EngineConfig{shared ? kSharedTowerFolder : kSaveFolder, kContentFolder});
  // Each write that reached the (in-memory) disk goes on to lasting storage.
  if (!shared)
    g.engine->service<eng::FileWriter>().setWrittenHook(
        [](const std::filesystem::path&) { MAIN_THREAD_EM_ASM({ Module.crumbleSync(); }); });
  if (shared) crumble::UseSharedTower(*g.engine, *shared);
  // ?workshop: the workshop, its towers kept with the save; its Back starts
  // the game. A share gives the link that opens this page on the tower.
  if (g.options.workshop) {
    crumble::Workshop::sOpenFile.clear();
    crumble::Workshop::sShareHook = [](const std::string& code) {
      MAIN_THREAD_EM_ASM({ Module.crumbleShareLink(UTF8ToString($0)); }, code.c_str());
    };
  }
  crumble::startServices(*g.engine, g.options.workshop && !shared ? "Workshop" : std::string());
  if (!refused.empty()) crumble::Notice::Say(refused, 8.0f);
  next(openWindowStep);
}

void openWindowStep(void*) {
  WebGame& g = *game;
  eng::WindowOptions windowOptions;
  std::string error;
  g.window = eng::SdlWindow::open(windowOptions, error);
  if (!g.window) {
    std::fprintf(stderr, "crumble: %s\n", error.c_str());
    MAIN_THREAD_EM_ASM({ Module.crumbleCannotStart(UTF8ToString($0)); }, error.c_str());
    return;
  }
  std::printf("crumble: %s\n", g.window->describeContext().c_str());
  crumble::PlatformServices::get().bridge = std::make_unique<WebBridge>();
  next(makeRendererStep);
}

void makeRendererStep(void*) {
  WebGame& g = *game;
  g.renderer = std::make_unique<eng::GlRenderer>(*g.engine, eng::FontBake(kFont));
  next(interfaceContextStep);
}

void interfaceContextStep(void*) {
  WebGame& g = *game;
  // The interface's own context, on the canvas over the view's: no depth,
  // no stencil, a transparent clear the page lays over the 3D view.
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.alpha = true;
  attributes.premultipliedAlpha = true;
  attributes.depth = false;
  attributes.stencil = false;
  attributes.antialias = false;
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE view = emscripten_webgl_get_current_context();
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ui = emscripten_webgl_create_context("#ui", &attributes);
  if (ui <= 0) {
    std::fprintf(stderr, "crumble: no WebGL 2 context for the interface's canvas\n");
    MAIN_THREAD_EM_ASM({ Module.crumbleCannotStart("no WebGL 2 for the interface"); });
    return;
  }
  g.renderer->setInterfaceContext(
      [view, ui](bool interface) { emscripten_webgl_make_context_current(interface ? ui : view); });
  next(prepareStep);
}

/// The shader programs, a few milliseconds' worth per task.
void prepareStep(void*) {
  WebGame& g = *game;
  const double began = emscripten_get_now();
  while (g.renderer->prepare())
    if (emscripten_get_now() - began > 6.0) return next(prepareStep);
  next(beginPlayStep);
}

void beginPlayStep(void*) {
  WebGame& g = *game;
  // ?debug: the debug overlay, as on the desktop.
  g.renderer->debugOverlay = g.options.debug;
  crumble::DrawShpere::sDebugOverlay = g.options.debug;
  if (g.options.autoplay) {
    g.autoplay =
        std::make_unique<crumble::AutoPlayer>(*g.engine, crumble::AutoPlayOptionsOf(g.options));
  }
  g.last = g.periodStart = g.startedAt = eng::secondsNow();
  emscripten_set_main_loop(frame, 0, false);
}

}  // namespace

/// Called by the page once the save folder has been read from storage.
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_start() {
  next(startServicesStep);
}

/// The page's first touch, click or key: the sound device is opened then,
/// as a browser lets sound start only from a gesture (and making its audio
/// context is work the start does not wait for).
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_open_sound() {
  if (!game || !game->engine || game->soundOpened) return;
  game->soundOpened = true;
  if (auto audio = eng::makeSdlAudioBackend(*game->engine))
    eng::AudioSystem::of(*game->engine).setBackend(std::move(audio));
}

/// The page says whether the browser's storage takes the saves: `why` is
/// what failed, or empty once a copy went through again.
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_storage(const char* why) {
  if (crumble::DataManager* data = crumble::DataManager::mInstance)
    data->SetStorageTrouble(
        why && *why ? std::string("Progress cannot be stored in the browser (") + why + ")"
                    : std::string());
}

/// The page is hidden or frozen (1), or shown again (0): as a phone app is
/// paused, the game takes no steps and what it saved is on the disk (the page
/// copies it to storage); shown again it goes on where it was.
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_pause(int hidden) {
  if (!game) return;  // (a start still under way begins paused)
  WebGame& g = *game;
  if (hidden && !g.paused) {
    g.paused = true;
    if (crumble::DataManager* data = crumble::DataManager::mInstance) data->Flush();
    std::printf("crumble: paused while the page is hidden\n");
  } else if (!hidden && g.paused && !g.handedOver) {
    g.paused = false;
    g.last = eng::secondsNow();  // the time away is no step
    std::printf("crumble: resumed\n");
  }
}

/// Another tab takes the save over: this game stops for good, writes what it
/// has (the page copies it to storage before it lets the lock go) and saves
/// nothing after.
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_hand_over() {
  if (!game) return;
  WebGame& g = *game;
  g.paused = g.handedOver = true;
  if (crumble::DataManager* data = crumble::DataManager::mInstance) {
    data->Flush();
    for (const char* group : {"Account", "Audio"})
      data->BlockSaves(group, "the game is open in another tab");
  }
  std::printf("crumble: handed over to another tab\n");
}

/// The browser lost (restored = 0) or gave back (1) a canvas's graphics
/// context: the interface's (which = 1) or the 3D view's (0). No frame is
/// drawn while one is lost; a restored one gets everything the renderer held
/// in it made again.
extern "C" EMSCRIPTEN_KEEPALIVE void crumble_context(int which, int restored) {
  if (!game || !game->renderer) return;
  WebGame& g = *game;
  const bool interface = which != 0;
  if (!restored) {
    g.lostContexts |= interface ? 2 : 1;
    std::printf("crumble: the %s's graphics context was lost\n",
                interface ? "interface" : "3D view");
    return;
  }
  g.lostContexts &= interface ? ~2 : ~1;
  g.renderer->rebuildForNewContext(interface);
  g.last = eng::secondsNow();
  std::printf("crumble: the %s's graphics context was restored and made again\n",
              interface ? "interface" : "3D view");
}

/// Whether everything the game saved is on its disk with no trouble (the
/// page adds whether its copy to storage went through).
extern "C" EMSCRIPTEN_KEEPALIVE int crumble_progress_saved() {
  crumble::DataManager* data = crumble::DataManager::mInstance;
  if (!data) return 0;
  data->Flush();
  data->CheckSaves();
  return data->SaveTrouble().empty() ? 1 : 0;
}

/// The system's back gesture: closes the topmost panel; 0 when nothing is
/// open (the page lets the browser go back), 1 when something was closed,
/// 2 when what is open cannot be closed yet.
extern "C" EMSCRIPTEN_KEEPALIVE int crumble_back() {
  if (!game || !game->engine || game->paused) return 2;
  const char* what = nullptr;
  switch (crumble::AnswerBackGesture(*game->engine, &what)) {
    case crumble::BackGesture::Closed:
      std::printf("crumble: back closed %s\n", what ? what : "the topmost panel");
      return 1;
    case crumble::BackGesture::Held:
      std::printf("crumble: back is held: %s cannot be closed yet\n", what ? what : "the game");
      return 2;
    case crumble::BackGesture::Nothing:
      return 0;
  }
  return 2;
}

namespace {

/// In a worker the page started (the workshop's proof): the headless play
/// `crumble --headless --tower CODE --autoplay ...` gives on the desktop, in
/// a data folder kept in memory, its lines printed to the page.
int playInWorker(int argc, char** argv) {
  const crumble::ParseResult parsed = crumble::parseCommandLine(argc, argv);
  const crumble::Options& opt = parsed.options;
  std::string why = parsed.error;
  if (why.empty() && (!opt.headless || !opt.autoplay || !opt.levels || opt.tower.empty()))
    why = "a worker plays a shared tower: --headless --tower CODE --autoplay --levels N";
  std::optional<crumble::SharedTower> shared;
  if (why.empty()) shared = crumble::OpenTowerCode(opt.tower, why);
  if (!shared) {
    std::fprintf(stderr, "crumble: %s\n", why.c_str());
    return 2;
  }
  eng::Log::setEchoLevel(opt.debug ? eng::LogLevel::Info : eng::LogLevel::Warning);
  if (opt.seed) eng::Random::seed(*opt.seed);
  const double began = eng::secondsNow();
  eng::Engine engine(eng::EngineConfig{kSharedTowerFolder, kContentFolder});
  crumble::UseSharedTower(engine, *shared);
  crumble::BattleController::sStartStock = opt.stock;
  // Nobody can close an ad here: each closes itself when its countdown ends.
  crumble::startServices(engine).setAutoClose(true);
  crumble::AutoPlayer player(engine, crumble::AutoPlayOptionsOf(opt));
  for (;;) {
    player.beforeFrame();
    if (player.finished()) break;
    engine.step(1.0 / 60.0);
  }
  player.printSummary(eng::secondsNow() - began);
  crumble::stopServices(engine);
  return player.gaveUp() ? 4 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (EM_ASM_INT({ return typeof WorkerGlobalScope != "undefined" ? 1 : 0; })) {
    const int status = playInWorker(argc, argv);
    EM_ASM(
        {
          if (Module.onExit) Module.onExit($0);
        },
        status);
    return status;
  }
  // The page hands over its query string as keys and values, in turn.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 1; i + 1 < argc; i += 2) pairs.emplace_back(argv[i], argv[i + 1]);
  const crumble::PageQuery query = crumble::readPageQuery(pairs);
  for (const std::string& line : query.refused) std::fprintf(stderr, "crumble: %s\n", line.c_str());
  std::printf("crumble: the page reads %s; taken: %s\n", crumble::kPageQueryHelp,
              query.taken.empty() ? "none" : query.taken.c_str());
  game = new WebGame;  // lives as long as the page
  game->options = query.options;
  eng::Log::setEchoLevel(game->options.debug ? eng::LogLevel::Info : eng::LogLevel::Warning);
  if (game->options.seed) eng::Random::seed(*game->options.seed);
  if (game->options.level) crumble::BattleController::sStartLevelId = *game->options.level;
  // The page owns the save before it loads the program: the save folder comes
  // from IndexedDB, and the game starts once it is there (Module.crumbleBegin).
  MAIN_THREAD_EM_ASM(
      {
        FS.mkdir(UTF8ToString($0));
        FS.mount(IDBFS, {}, UTF8ToString($0));
        FS.syncfs(
            true, function(err) {
              if (err) console.error("crumble: the saved data could not be read: " + err);
              Module.crumbleBegin();
            });
      },
      kSaveFolder);
  return 0;
}
