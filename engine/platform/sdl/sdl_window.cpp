/*
 * Opens an SDL window with an OpenGL context and turns SDL's event queue into calls on Input.
 * open() hands out an object only when both the window and the context exist, and the destructor
 * takes down whatever part was made. Each pollEvents() call drains the queue, scaling positions by
 * the sizes read at its start, and keeps the minimised and mouse-button state for later calls.
 * secondsNow() and openUrl() work without a window object.
 */
#include "engine/platform/sdl/sdl_window.h"

#include <cstdlib>

#include <SDL.h>
#include "engine/render/gl/gl_api.h"

#include "engine/platform/input.h"

namespace eng {

namespace {

// Returns 0 for a key the engine has no code for, which pollEvents() takes as nothing to press.
int keyCode(SDL_Keycode k) {
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return key::Return;
    case SDLK_BACKSPACE:
      return key::Backspace;
    case SDLK_SPACE:
      return key::Space;
    default:
      break;
  }
  // Counts on key::F1 and its followers being consecutive, as SDL's are: SDLK_F3 gives key::F1 +
  // 2.
  if (k >= SDLK_F1 && k <= SDLK_F12) return key::F1 + (k - SDLK_F1);
  // SDL's codes for printable keys are their unshifted ASCII characters, so the A key passes
  // through as 97.
  if (k >= 32 && k < 127) return static_cast<int>(k);
  return 0;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const WindowOptions& options, std::string& error) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display: ") + SDL_GetError();
    return nullptr;
  }
  // SDL falls back to drawing off screen when there is no display; that is a
  // window nobody sees, so only take it when it was asked for by name.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    error = "no display (SDL found only its \"" + driver + "\" video driver)";
    // No SdlWindow exists yet to do this in its destructor, so the subsystems are shut down by
    // hand.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
#if defined(__EMSCRIPTEN__)
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // From here on an early return destroys `w`, whose destructor undoes what was made so far. The
  // error text is taken before that.
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  w->window_ = SDL_CreateWindow(
      options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
      options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->window_) {
    error = std::string("no window: ") + SDL_GetError();
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = std::string("no OpenGL 3.3 context: ") + SDL_GetError();
    return nullptr;
  }
  const int interval = options.vsync ? 1 : 0;
  // Accepting the interval is not enough: it must also read back as 1. Without vsync the && stops
  // before the call, so the next statement sets 0.
  w->vsyncActive_ = options.vsync && SDL_GL_SetSwapInterval(interval) == 0 &&
                    SDL_GL_GetSwapInterval() == interval;
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  SDL_StartTextInput();
  return w;
}

// The context goes before the window it was made for. Either may be null when open() gave up
// halfway.
SdlWindow::~SdlWindow() {
  SDL_StopTextInput();
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Needs a current context; a text that GL does not give shows as "?".
std::string SdlWindow::describeContext() const {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string("OpenGL ") + (version ? version : "?") + " on " + (renderer ? renderer : "?");
}

Vec2 SdlWindow::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  // The override counts only when both sides are positive; pollEvents() applies the same rule, so
  // drawing and input agree.
  if (drawableOverride_.w > 0 && drawableOverride_.h > 0)
    w = drawableOverride_.w, h = drawableOverride_.h;
  return {static_cast<float>(w), static_cast<float>(h)};
}

bool SdlWindow::pollEvents(Input& input) {
  int w = 0, h = 0, winW = 0, winH = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if (drawableOverride_.w > 0 && drawableOverride_.h > 0)
    w = drawableOverride_.w, h = drawableOverride_.h;
  SDL_GetWindowSize(window_, &winW, &winH);
  // Window points to drawable pixels, or 1 for a window of no size. A 540 x 960 window with a 1080
  // x 1920 drawable gives 2 and 2, so a click at (100, 60) becomes (200, 1800) once y is flipped.
  const float sx = winW > 0 ? static_cast<float>(w) / winW : 1.0f;
  const float sy = winH > 0 ? static_cast<float>(h) / winH : 1.0f;
  auto pixel = [&](int x, int y) { return Vec2(x * sx, static_cast<float>(h) - y * sy); };
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // The loop still handles the rest of the queue; only this call reports the close.
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) minimized_ = true;
        if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN)
          minimized_ = false;
        break;
      case SDL_MOUSEBUTTONDOWN:
        // SDL can also report touches as mouse events under this id. They arrive as finger events
        // below, so taking both would press twice.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
          mouseDown_ = true;
          input.pressFinger(0, pixel(e.button.x, e.button.y));
        }
        break;
      case SDL_MOUSEMOTION:
        // Movement without the left button held is hovering, and no finger is down to move.
        if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID)
          input.moveFinger(0, pixel(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
          mouseDown_ = false;
          input.releaseFinger(0, pixel(e.button.x, e.button.y));
        }
        break;
      case SDL_MOUSEWHEEL:
        // One key press for each wheel event, however many notches it covers.
        if (e.wheel.y != 0) input.pressKey(e.wheel.y > 0 ? key::WheelUp : key::WheelDown);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // SDL's finger ids are 64-bit; the remainder fits an int, as 5003 becomes 3.
        const int id = static_cast<int>(e.tfinger.fingerId % 1000);
        // Touch positions are shares of the window from its top left, so they scale by the
        // drawable directly: y = 0.25 of 1920 gives 1440 from the bottom.
        const Vec2 p(e.tfinger.x * static_cast<float>(w),
                     (1.0f - e.tfinger.y) * static_cast<float>(h));
        if (e.type == SDL_FINGERDOWN)
          input.pressFinger(id, p);
        else if (e.type == SDL_FINGERMOTION)
          input.moveFinger(id, p);
        else
          input.releaseFinger(id, p);
        break;
      }
      case SDL_KEYDOWN:
        // Auto-repeat is dropped here; held keys still repeat as typed text through SDL_TEXTINPUT.
        if (!e.key.repeat)
          if (const int k = keyCode(e.key.keysym.sym)) input.pressKey(k);
        break;
      case SDL_TEXTINPUT:
        input.typeText(e.text.text);
        break;
      default:
        break;
    }
  }
  // The same size the positions above were scaled to.
  input.setScreenSize({static_cast<float>(w), static_cast<float>(h)});
  return open;
}

void SdlWindow::waitForEvent(int milliseconds) {
  // With a null event SDL leaves what arrived in the queue, so the next pollEvents() still gets
  // it.
  SDL_WaitEventTimeout(nullptr, milliseconds);
}

void SdlWindow::swap() {
  SDL_GL_SwapWindow(window_);
}

void SdlWindow::minimize() {
  SDL_MinimizeWindow(window_);
}

void SdlWindow::resize(int width, int height) {
  SDL_SetWindowSize(window_, width, height);
}

double secondsNow() {
  return static_cast<double>(SDL_GetPerformanceCounter()) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}

std::string openUrl(const std::string& url) {
  // Success means the request was handed over, not that a page opened.
  if (SDL_OpenURL(url.c_str()) != 0) return SDL_GetError();
  return {};
}

std::string SdlWindow::setClipboardText(const std::string& text) {
  return SDL_SetClipboardText(text.c_str()) == 0 ? std::string() : std::string(SDL_GetError());
}

}  // namespace eng
