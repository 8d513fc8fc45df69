#include "app/desktop.h"

#include <algorithm>
#include <cstdlib>

#include <SDL.h>
#include <epoxy/gl.h>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/platform/sdl/sdl_audio.h"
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
  explicit DesktopBridge(SDL_Window* window) : window_(window) {}
  void moveTaskToBack() override { SDL_MinimizeWindow(window_); }
  void openUrl(const std::string& url) override {
    if (SDL_OpenURL(url.c_str()) != 0) eng::Log::info("open " + url + ": " + SDL_GetError());
  }

 private:
  SDL_Window* window_;
};

int keyCode(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE: case SDLK_AC_BACK: return eng::key::Escape;
    case SDLK_RETURN: case SDLK_KP_ENTER: return eng::key::Return;
    case SDLK_BACKSPACE: return eng::key::Backspace;
    case SDLK_SPACE: return eng::key::Space;
    default: break;
  }
  if (k >= SDLK_F1 && k <= SDLK_F12) return eng::key::F1 + (k - SDLK_F1);
  if (k >= 32 && k < 127) return static_cast<int>(k);
  return 0;
}

}  // namespace

bool runDesktop(eng::Engine& engine, const DesktopOptions& options, std::string& error) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display: ") + SDL_GetError();
    return false;
  }
  // SDL falls back to drawing off screen when there is no display; that is a
  // window nobody sees, so only take it when it was asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    error = "no display (SDL found only its \"" + driver + "\" video driver)";
    SDL_Quit();
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("Crumble", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    error = std::string("no window: ") + SDL_GetError();
    SDL_Quit();
    return false;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    error = std::string("no OpenGL 3.3 context: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return false;
  }
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  eng::Log::info(std::string("OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

  if (auto audio = eng::makeSdlAudioBackend(engine)) eng::AudioSystem::of(engine).setBackend(std::move(audio));
  PlatformServices::get().bridge = std::make_unique<DesktopBridge>(window);
  DrawShpere::sDebugOverlay = options.debugOverlay;
  {
    eng::GlRenderer renderer(engine, kFont);
    renderer.debugOverlay = options.debugOverlay;
    eng::Input& input = engine.input();
    bool running = true, minimized = false, mouseDown = false;
    int frames = 0;
    Uint64 last = SDL_GetPerformanceCounter();
    const Uint64 began = last;
    SDL_StartTextInput();
    while (running) {
      int w = 0, h = 0, winW = 0, winH = 0;
      SDL_GL_GetDrawableSize(window, &w, &h);
      SDL_GetWindowSize(window, &winW, &winH);
      const float sx = winW > 0 ? static_cast<float>(w) / winW : 1.0f, sy = winH > 0 ? static_cast<float>(h) / winH : 1.0f;
      auto pixel = [&](int x, int y) { return eng::Vec2(x * sx, static_cast<float>(h) - y * sy); };
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        switch (e.type) {
          case SDL_QUIT: running = false; break;
          case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) minimized = true;
            if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) minimized = false;
            break;
          case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
              mouseDown = true;
              input.pressFinger(0, pixel(e.button.x, e.button.y));
            }
            break;
          case SDL_MOUSEMOTION:
            if (mouseDown && e.motion.which != SDL_TOUCH_MOUSEID) input.moveFinger(0, pixel(e.motion.x, e.motion.y));
            break;
          case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
              mouseDown = false;
              input.releaseFinger(0, pixel(e.button.x, e.button.y));
            }
            break;
          case SDL_FINGERDOWN:
          case SDL_FINGERMOTION:
          case SDL_FINGERUP: {
            const int id = static_cast<int>(e.tfinger.fingerId % 1000);
            const eng::Vec2 p(e.tfinger.x * static_cast<float>(w), (1.0f - e.tfinger.y) * static_cast<float>(h));
            if (e.type == SDL_FINGERDOWN) input.pressFinger(id, p);
            else if (e.type == SDL_FINGERMOTION) input.moveFinger(id, p);
            else input.releaseFinger(id, p);
            break;
          }
          case SDL_KEYDOWN:
            if (!e.key.repeat)
              if (const int k = keyCode(e.key.keysym.sym)) input.pressKey(k);
            break;
          case SDL_TEXTINPUT: input.typeText(e.text.text); break;
          default: break;
        }
      }
      if (minimized) {  // paused: no steps, no drawing
        SDL_WaitEventTimeout(nullptr, 100);
        last = SDL_GetPerformanceCounter();
        continue;
      }
      const Uint64 now = SDL_GetPerformanceCounter();
      double dt = static_cast<double>(now - last) / static_cast<double>(SDL_GetPerformanceFrequency());
      last = now;
      if (options.frames > 0) dt = 1.0 / 60.0;  // fixed frames: the same run on any machine
      input.setScreenSize({static_cast<float>(w), static_cast<float>(h)});
      engine.step(std::clamp(dt, 0.0, 0.25));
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
      SDL_GL_SwapWindow(window);
      if (lastFrame) running = false;
    }
    SDL_StopTextInput();
    const double seconds = static_cast<double>(SDL_GetPerformanceCounter() - began) / static_cast<double>(SDL_GetPerformanceFrequency());
    std::printf("window: %d frames in %.2f s (%.1f fps, %.2f ms per frame); last frame %d draw calls for %d mesh instances\n",
                frames, seconds, frames / std::max(seconds, 1e-9), 1000.0 * seconds / std::max(frames, 1),
                renderer.stats().drawCalls, renderer.stats().meshInstances);
  }
  eng::AudioSystem::of(engine).setBackend(std::make_unique<eng::SilentAudioBackend>());
  PlatformServices::get().bridge = std::make_unique<PlatformBridge>();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return true;
}

}  // namespace crumble
