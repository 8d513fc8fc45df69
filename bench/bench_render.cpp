// Frames per second of the desktop renderer for a 300- and a 1,000-block
// tower at 540 x 960 (run it under Xvfb: the software rasteriser draws).
// The physics steps too (the stacked tower settles and falls asleep); the
// figures are whole frames: input, steps, drawing. Usage: bench_render [frames]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/desktop.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "game/boot/demo_scene.h"

namespace {

void buildScene(eng::Engine& engine, int blocks) {
  eng::Object* cam = engine.createObject("Main Camera");
  cam->tag = "MainCamera";
  cam->transform().setPosition({0, 9, -18});
  cam->transform().lookAt({0, 3, 0});
  cam->addComponent<eng::Camera>()->backgroundColor = crumble::HexColor(crumble::kDemoBackground);
  eng::Object* ground = engine.createObject("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->transform().setLocalScale({16, 1, 16});
  eng::addPrimitiveRenderer(*ground, eng::PrimitiveType::Cube, crumble::HexColor(crumble::kDemoGround))->receiveShadows = true;
  ground->addComponent<eng::BoxCollider>();
  auto material = std::make_shared<eng::Material>();
  material->color = {0.9f, 0.26f, 0.26f, 1};
  material->bevel = true;
  const int side = 10;
  for (int i = 0; i < blocks; ++i) {
    const int x = i % side, z = (i / side) % side, y = i / (side * side);
    eng::Object* b = engine.createObject("Cube");
    b->transform().setPosition({x - 4.5f, 0.25f + 0.5f * y, z - 4.5f});
    auto* r = b->addComponent<eng::MeshRenderer>();
    r->mesh = eng::boxMesh({0.98f, 0.5f, 0.98f});
    r->sharedMaterial = material;
    b->addComponent<eng::BoxCollider>()->size = {0.98f, 0.5f, 0.98f};
    b->addComponent<eng::Rigidbody>();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  eng::Log::setEchoLevel(eng::LogLevel::Warning);
  for (int blocks : {300, 1000}) {
    eng::Engine engine(eng::EngineConfig{std::filesystem::temp_directory_path() / "crumble-bench-render", {}});
    buildScene(engine, blocks);
    crumble::DesktopOptions options;
    options.frames = frames;
    options.vsync = false;
    std::printf("%d blocks at %dx%d: ", blocks, options.width, options.height);
    std::fflush(stdout);
    std::string error;
    if (!crumble::runDesktop(engine, options, error)) {
      std::printf("no window (%s)\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
