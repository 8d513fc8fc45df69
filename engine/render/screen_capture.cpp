/*
 * Queues capture requests and turns them into PNG files when process() runs. With a provider set,
 * the renderer has to call process(); otherwise the Render hook does, which empties the queue with
 * a warning per request. A path reaches written_ only after its file was written.
 */
#include "engine/render/screen_capture.h"

#include <stb/stb_image_write.h>

#include "engine/core/log.h"
#include "engine/scene/engine.h"

namespace eng {

std::string writePng(const std::filesystem::path& file, const Pixels& p) {
  if (p.width <= 0 || p.height <= 0 || p.rgba.size() != static_cast<size_t>(p.width) * p.height * 4)
    return "no pixels to write";
  std::error_code ec;
  // The error code keeps a failure from throwing; the write below then reports it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (!stbi_write_png(file.c_str(), p.width, p.height, 4, p.rgba.data(), p.width * 4))
    return "cannot write " + file.string();
  return {};
}

ScreenCapture::ScreenCapture(Engine& engine)
    // With a renderer, it calls process() itself once the frame is drawn.
    : engine_(engine), hookId_(engine.addHook(FramePhase::Render, [this] {
        if (!provider_) process();
      })) {}

ScreenCapture::~ScreenCapture() {
  // The hook captures `this`, so it must not outlive the object.
  engine_.removeHook(hookId_);
}

ScreenCapture& ScreenCapture::of(Engine& engine) {
  return engine.service<ScreenCapture>();
}

void ScreenCapture::captureScreenshot(const std::filesystem::path& file, int superSize) {
  pending_.push_back({file, std::max(1, superSize), nullptr, false});
}

void ScreenCapture::captureCamera(Camera& camera, const std::filesystem::path& file,
                                  bool transparent, int superSize) {
  // Only a pointer is queued, so the camera must live until process() has handled the request.
  pending_.push_back({file, std::max(1, superSize), &camera, transparent});
}

void ScreenCapture::process() {
  std::vector<Request> batch;
  // Swapping first lets a provider queue new requests without changing the list being walked; they
  // wait for the next process() call.
  batch.swap(pending_);
  for (const Request& r : batch) {
    Pixels pixels;
    if (!provider_ || !provider_(r, pixels)) {
      Log::warning("screenshot " + r.file.string() + " skipped: nothing is drawn in this run");
      continue;
    }
    const std::string err = writePng(r.file, pixels);
    if (!err.empty()) {
      Log::error("screenshot: " + err);
      continue;
    }
    written_.push_back(r.file);
    Log::info("screenshot written: " + r.file.string());
  }
}

}  // namespace eng
