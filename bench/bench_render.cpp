// Frames per second of the desktop renderer for a 300- and a 1,000-block
// tower at 540 x 960 (run it under Xvfb: the software rasteriser draws).
// The physics steps too (the stacked tower settles and falls asleep); the
// figures are whole frames: input, steps, drawing. Usage: bench_render [frames]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/sdl/sdl_window.h"
#include "engine/render/camera.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "tests/support/brick_tower.h"

namespace {

void buildScene(eng::Engine& engine, int blocks) {
  eng::Object* cam = engine.createObject("Main Camera");
  cam->tag = "MainCamera";
  cam->transform().setPosition({0, 9, -18});
  cam->transform().lookAt({0, 3, 0});
  cam->addComponent<eng::Camera>()->backgroundColor = eng::Color{0.98f, 0.87f, 0.89f, 1};
  eng::Object* ground = engine.createObject("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->transform().setLocalScale({16, 1, 16});
  eng::addPrimitiveRenderer(*ground, eng::PrimitiveType::Cube, eng::Color{0.89f, 0.56f, 0.65f, 1})
      ->receiveShadows = true;
  ground->addComponent<eng::BoxCollider>();
  auto material = std::make_shared<eng::Material>();
  material->color = {0.9f, 0.26f, 0.26f, 1};
  material->bevel = true;
  testbeds::BrickTower tower;
  tower.sideX = tower.sideZ = 10;
  tower.levels = (blocks + 99) / 100;
  testbeds::buildBrickTower(engine, tower, nullptr, material, blocks);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  eng::Log::setEchoLevel(eng::LogLevel::Warning);
  for (int blocks : {300, 1000}) {
    eng::Engine engine(
        eng::EngineConfig{std::filesystem::temp_directory_path() / "crumble-bench-render", {}});
    buildScene(engine, blocks);
    eng::WindowOptions options;
    options.vsync = false;
    std::string error;
    auto window = eng::SdlWindow::open(options, error);
    if (!window) {
      std::printf("no window (%s)\n", error.c_str());
      return 1;
    }
    eng::GlRenderer renderer(engine, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    const double began = eng::secondsNow();
    for (int i = 0; i < frames; ++i) {
      window->pollEvents(engine.input());
      const eng::Vec2 size = window->drawableSize();
      engine.step(1.0 / 60.0);
      renderer.render(static_cast<int>(size.x), static_cast<int>(size.y));
      window->swap();
    }
    const double seconds = eng::secondsNow() - began;
    std::printf(
        "%d blocks at %dx%d: %d frames in %.2f s (%.1f fps, %.2f ms per frame); %d draw calls for "
        "%d mesh instances\n",
        blocks, options.width, options.height, frames, seconds, frames / seconds,
        1000.0 * seconds / frames, renderer.stats().drawCalls, renderer.stats().meshInstances);
  }
  return 0;
}
