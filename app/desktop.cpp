#include "app/desktop.h"
#include "app/game_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/platform/child_process.h"
#include "engine/platform/file_writer.h"
#include "engine/platform/sdl/sdl_audio.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/screen_capture.h"
#include "engine/scene/engine.h"
#include "game/services/platform_services.h"
#include "game/tools/visual_helpers.h"
#include "game/tools/workshop.h"

namespace crumble {

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class DesktopBridge : public PlatformBridge {
 public:
  explicit DesktopBridge(eng::SdlWindow& window) : window_(window) {}
  void moveTaskToBack() override { window_.minimize(); }
  void openUrl(const std::string& url) override {
    // A desktop has no store app: a store link opens the store's web page.
    const std::string link = webLinkFor(url);
    if (const std::string err = eng::openUrl(link); !err.empty())
      eng::Log::info("open " + link + ": " + err);
  }

 private:
  eng::SdlWindow& window_;
};

/// Holds the loop at a frame rate: nothing to do when the display's vsync
/// really paces the swaps (checked over the first frames), else a sleep to
/// the next frame's time.
class FramePacer {
 public:
  FramePacer(int fps, bool vsyncClaimed) : fps_(fps), vsyncClaimed_(vsyncClaimed) {}
  /// Whether wait(began) would sleep: the frame has time to spare.
  bool spare(double began) const {
    return fps_ > 0 && !vsyncHolds_ && due(began) > eng::secondsNow();
  }
  /// After a frame that began at `began` (seconds).
  void wait(double began) {
    if (fps_ <= 0) return;
    const double now = eng::secondsNow();
    if (checking_ < kCheckFrames) {
      // Does the swap wait for the display? Then frames come at its rate.
      if (checking_ == 0) firstCheck_ = now;
      if (++checking_ == kCheckFrames)
        vsyncHolds_ = vsyncClaimed_ && (now - firstCheck_) / (kCheckFrames - 1) > 0.7 / fps_;
    }
    if (vsyncHolds_) return;
    const double next = due(began);
    if (next > now) std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
    deadline_ = std::max(next, now - 1.0 / fps_);  // no catching up after a slow frame
  }
  std::string describe() const {
    if (fps_ <= 0) return "no frame cap";
    return vsyncHolds_ ? "paced by vsync"
                       : "capped at " + std::to_string(fps_) + " fps by sleeping";
  }

 private:
  /// When the frame after one that began at `began` is due.
  double due(double began) const { return std::max(deadline_, began) + 1.0 / fps_; }
  static constexpr int kCheckFrames = 30;
  int fps_;
  bool vsyncClaimed_;
  bool vsyncHolds_ = false;
  int checking_ = 0;
  double firstCheck_ = 0.0;
  double deadline_ = 0.0;
};

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1,
                    static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

/// The cores this process may run on (a `taskset` narrows them).
/// "on" or "off" in the environment variable `name`, else `otherwise`.
bool switchedBy(const char* name, bool otherwise) {
  const char* v = std::getenv(name);
  if (v && std::strcmp(v, "on") == 0) return true;
  if (v && std::strcmp(v, "off") == 0) return false;
  return otherwise;
}

}  // namespace

bool runDesktop(eng::Engine& engine, const DesktopOptions& options, std::string& error) {
  // Stepping the next frame while the last is rasterised needs a second core
  // for the step: measured with bench/render_parts.sh on one, two and four
  // cores, it lowers the knock-down's 95th with two or more (on two cores
  // 4.7 against 5.8-6.4 ms) and buys nothing on one, where a frame is shown
  // as soon as it is drawn. CRUMBLE_FRAME_OVERLAP=on|off overrides it (to
  // measure both ways). Mesa's software rasteriser keeps the thread count it
  // chooses: one thread (LP_NUM_THREADS=1) on two cores measured slower in
  // every part (the result panel's median 7.7 against 5.4 ms).
  const bool overlap = switchedBy("CRUMBLE_FRAME_OVERLAP", eng::ChildProcess::usableCores() >= 2);
  eng::WindowOptions windowOptions;
  windowOptions.width = options.width;
  windowOptions.height = options.height;
  windowOptions.vsync = options.vsync;
  eng::FontBake font(kFont);  // on its own thread while the window opens
  std::unique_ptr<eng::SdlWindow> window = eng::SdlWindow::open(windowOptions, error);
  if (!window) return false;
  eng::Log::info(window->describeContext());

  if (auto audio = eng::makeSdlAudioBackend(engine))
    eng::AudioSystem::of(engine).setBackend(std::move(audio));
  PlatformServices::get().bridge = std::make_unique<DesktopBridge>(*window);
  // A share code the workshop gives goes on the desktop's clipboard too.
  Workshop::sShareHook = [w = window.get()](const std::string& code) {
    if (const std::string why = w->setClipboardText(code); why.empty())
      eng::Log::info("workshop: the share code is on the clipboard");
    else
      eng::Log::warning("workshop: the share code could not go on the clipboard: " + why);
  };
  DrawShpere::sDebugOverlay = options.debugOverlay;
  {
    eng::GlRenderer renderer(engine, std::move(font));
    renderer.debugOverlay = options.debugOverlay;
    FramePacer pacer(options.fps, window->vsyncActive());
    std::vector<double> frameMs;
    int frames = 0;
    double firstShownMs = 0.0;
    double last = eng::secondsNow();
    const double began = last;
    bool running = true;
    // The PNG of the last frame, read before the swap (or drawn again).
    auto screenshot = [&](bool redraw) {
      if (options.screenshot.empty()) return;
      const eng::Vec2 size = window->drawableSize();
      const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
      if (redraw) renderer.render(w, h);
      const std::string err = eng::writePng(options.screenshot, renderer.readScreen(w, h));
      if (err.empty())
        eng::Log::info("screenshot written: " + options.screenshot);
      else
        eng::Log::error("screenshot: " + err);
    };
    // A frame drawn and flushed to the driver is swapped once the next one
    // has stepped, so that the game's step and the rasteriser's drawing go
    // on together (a software rasteriser draws only on flush, and the swap
    // waits for it). A frame with time to spare is swapped at once instead:
    // it is not held back a frame for nothing.
    bool unshown = false, shownGame = false;
    auto show = [&] {
      if (!std::exchange(unshown, false)) return;
      window->swap();
      if (shownGame || renderer.stats().drawCalls == 0) return;
      shownGame = true;
      if (options.startedAt > 0.0) firstShownMs = 1000.0 * (eng::secondsNow() - options.startedAt);
    };
    while (running) {
      const bool wasMinimized = window->minimized();
      running = window->pollEvents(engine.input());
      if (window->minimized()) {  // paused: no steps, no drawing
        show();
        if (!wasMinimized)
          engine.service<eng::FileWriter>().flush();  // in the background: saves on disk now
        window->waitForEvent(100);
        last = eng::secondsNow();
        continue;
      }
      if (options.beforeFrame && !options.beforeFrame()) {
        // The caller ended the run (a replay played out, the built-in
        // player's last level): the picture is of the last frame shown,
        // drawn again, as nothing has stepped since.
        if (frames > 0) screenshot(true);
        break;
      }
      const double now = eng::secondsNow();
      double dt = now - last;
      last = now;
      // Fixed frames: the same run on any machine.
      if (options.frames > 0 || options.fixedStep) dt = 1.0 / 60.0;
      const eng::Vec2 size = window->drawableSize();
      const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
      engine.step(dt);
      show();  // the frame before, drawn meanwhile
      renderer.render(w, h);
      eng::ScreenCapture::of(engine).process();
      ++frames;
      const bool lastFrame = options.frames > 0 && frames >= options.frames;
      if (lastFrame) screenshot(false);
      renderer.flush();
      unshown = true;
      // The first frame that draws the game, the last, one with time to
      // spare, and every one where the overlap does not pay are shown now.
      if (!overlap || lastFrame || !shownGame || pacer.spare(now)) show();
      const double workMs = 1000.0 * (eng::secondsNow() - now);  // without the wait
      frameMs.push_back(workMs);
      if (options.afterFrame)
        options.afterFrame({workMs, renderer.stats().drawCalls, renderer.stats().meshInstances,
                            renderer.stats().sceneBytes, renderer.stats().gathered});
      pacer.wait(now);
      // The game asks for fewer frames just now (work in the background).
      if (const int cap = engine.frameRateCap(); cap > 0) {
        const double next = now + 1.0 / cap;
        if (const double left = next - eng::secondsNow(); left > 0)
          std::this_thread::sleep_for(std::chrono::duration<double>(left));
      }
      if (lastFrame) running = false;
    }
    show();
    const double seconds = eng::secondsNow() - began;
    if (options.report && firstShownMs > 0.0)
      std::printf("window: the first frame that draws the game shown %.1f ms after the start\n",
                  firstShownMs);
    if (options.report)
      std::printf(
          "window: %d frames in %.2f s (%.1f fps, %.2f ms per frame); frame work median %.2f ms, "
          "95th %.2f ms, worst %.2f ms; last frame %d draw calls for %d mesh instances, %ld bytes "
          "of mesh data sent; %s\n",
          frames, seconds, frames / std::max(seconds, 1e-9), 1000.0 * seconds / std::max(frames, 1),
          percentile(frameMs, 0.5), percentile(frameMs, 0.95), percentile(frameMs, 1.0),
          renderer.stats().drawCalls, renderer.stats().meshInstances, renderer.stats().sceneBytes,
          pacer.describe().c_str());
  }
  eng::AudioSystem::of(engine).setBackend(std::make_unique<eng::SilentAudioBackend>());
  PlatformServices::get().bridge = std::make_unique<PlatformBridge>();
  Workshop::sShareHook = nullptr;  // the window and its clipboard are gone
  return true;
}

}  // namespace crumble
