// Screenshots: the game asks for a capture of the screen (at a resolution
// multiplier) or of a camera; the renderer, when there is one, fills the
// pixels at the end of the frame and the capture is written as a PNG.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace eng {

class Camera;
class Engine;

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  ///< rows top to bottom
};

/// Writes RGBA pixels as a PNG; returns an empty text or what went wrong.
std::string writePng(const std::filesystem::path& file, const Pixels& pixels);

class ScreenCapture {
 public:
  struct Request {
    std::filesystem::path file;
    int superSize = 1;
    Camera* camera = nullptr;  ///< null: the whole screen
    bool transparent = false;  ///< camera captures: keep the background transparent
  };
  /// Fills the pixels for a request; returns false when it cannot.
  using Provider = std::function<bool(const Request&, Pixels&)>;

  explicit ScreenCapture(Engine& engine);
  ~ScreenCapture();
  static ScreenCapture& of(Engine& engine);

  void captureScreenshot(const std::filesystem::path& file, int superSize = 1);
  void captureCamera(Camera& camera, const std::filesystem::path& file, bool transparent,
                     int superSize = 1);
  /// The renderer sets this; without one, requests are logged and dropped.
  void setProvider(Provider provider) { provider_ = std::move(provider); }
  /// Files written so far (for tests and tools).
  const std::vector<std::filesystem::path>& written() const { return written_; }
  /// Handles the pending requests: the renderer calls this after drawing a
  /// frame; without a renderer a frame hook does, and drops them.
  void process();

 private:
  Engine& engine_;
  int hookId_;
  Provider provider_;
  std::vector<Request> pending_;
  std::vector<std::filesystem::path> written_;
};

}  // namespace eng
