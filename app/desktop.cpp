#include "app/desktop.h"

#include <algorithm>
#include <cstdio>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/platform/file_writer.h"
#include "engine/platform/sdl/sdl_audio.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/screen_capture.h"
#include "engine/scene/engine.h"
#include "game/services/platform_services.h"
#include "game/tools/visual_helpers.h"

namespace crumble {

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class DesktopBridge : public PlatformBridge {
 public:
  explicit DesktopBridge(eng::SdlWindow& window) : window_(window) {}
  void moveTaskToBack() override { window_.minimize(); }
  void openUrl(const std::string& url) override {
    // A desktop has no store app: a store link opens the store's web page.
    const std::string market = "market://details?id=";
    const std::string link =
        url.rfind(market, 0) == 0
            ? "https://play.google.com/store/apps/details?id=" + url.substr(market.size())
            : url;
    if (const std::string err = eng::openUrl(link); !err.empty())
      eng::Log::info("open " + link + ": " + err);
  }

 private:
  eng::SdlWindow& window_;
};

}  // namespace

bool runDesktop(eng::Engine& engine, const DesktopOptions& options, std::string& error) {
  eng::WindowOptions windowOptions;
  windowOptions.width = options.width;
  windowOptions.height = options.height;
  windowOptions.vsync = options.vsync;
  std::unique_ptr<eng::SdlWindow> window = eng::SdlWindow::open(windowOptions, error);
  if (!window) return false;
  eng::Log::info(window->describeContext());

  if (auto audio = eng::makeSdlAudioBackend(engine))
    eng::AudioSystem::of(engine).setBackend(std::move(audio));
  PlatformServices::get().bridge = std::make_unique<DesktopBridge>(*window);
  DrawShpere::sDebugOverlay = options.debugOverlay;
  {
    eng::GlRenderer renderer(engine, kFont);
    renderer.debugOverlay = options.debugOverlay;
    int frames = 0;
    double last = eng::secondsNow();
    const double began = last;
    bool running = true;
    while (running) {
      const bool wasMinimized = window->minimized();
      running = window->pollEvents(engine.input());
      if (window->minimized()) {  // paused: no steps, no drawing
        if (!wasMinimized)
          engine.service<eng::FileWriter>().flush();  // in the background: saves on disk now
        window->waitForEvent(100);
        last = eng::secondsNow();
        continue;
      }
      if (options.beforeFrame && !options.beforeFrame()) break;
      const double now = eng::secondsNow();
      double dt = now - last;
      last = now;
      if (options.frames > 0) dt = 1.0 / 60.0;  // fixed frames: the same run on any machine
      const eng::Vec2 size = window->drawableSize();
      const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
      engine.step(dt);
      renderer.render(w, h);
      eng::ScreenCapture::of(engine).process();
      ++frames;
      const bool lastFrame = options.frames > 0 && frames >= options.frames;
      if (lastFrame && !options.screenshot.empty()) {
        const std::string err = eng::writePng(options.screenshot, renderer.readScreen(w, h));
        if (err.empty())
          eng::Log::info("screenshot written: " + options.screenshot);
        else
          eng::Log::error("screenshot: " + err);
      }
      window->swap();
      if (lastFrame) running = false;
    }
    const double seconds = eng::secondsNow() - began;
    std::printf(
        "window: %d frames in %.2f s (%.1f fps, %.2f ms per frame); last frame %d draw calls for "
        "%d mesh instances\n",
        frames, seconds, frames / std::max(seconds, 1e-9), 1000.0 * seconds / std::max(frames, 1),
        renderer.stats().drawCalls, renderer.stats().meshInstances);
  }
  eng::AudioSystem::of(engine).setBackend(std::make_unique<eng::SilentAudioBackend>());
  PlatformServices::get().bridge = std::make_unique<PlatformBridge>();
  return true;
}

}  // namespace crumble
