// Checks a screenshot of the demo scene: the background colour behind the 3D
// view, the HUD badge, the lit ground in front of the tower, and a red brick
// of the tower, at places found with the demo's own camera.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <stb/stb_image.h>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/scene/engine.h"
#include "game/boot/demo_scene.h"

namespace {

struct Rgb {
  int r, g, b;
};

int failures = 0;

void expect(bool ok, const std::string& what, Rgb got) {
  std::printf("%s %s: got (%d, %d, %d)\n", ok ? "ok  " : "FAIL", what.c_str(), got.r, got.g, got.b);
  if (!ok) ++failures;
}

bool near(Rgb a, eng::Color c, float scale, int tolerance) {
  return std::abs(a.r - static_cast<int>(c.r * 255 * scale)) <= tolerance &&
         std::abs(a.g - static_cast<int>(c.g * 255 * scale)) <= tolerance &&
         std::abs(a.b - static_cast<int>(c.b * 255 * scale)) <= tolerance;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot_check FILE.png\n");
    return 2;
  }
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(argv[1], &w, &h, &n, 3);
  if (!data) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  auto pixel = [&](float x, float yFromBottom) {
    const int xi = std::clamp(static_cast<int>(x), 0, w - 1);
    const int yi = std::clamp(h - 1 - static_cast<int>(yFromBottom), 0, h - 1);
    const unsigned char* p = data + (yi * w + xi) * 3;
    return Rgb{p[0], p[1], p[2]};
  };
  // Not blank: some spread of colours.
  int distinct = 0;
  Rgb first = pixel(0, 0);
  for (int y = 0; y < h; y += 37)
    for (int x = 0; x < w; x += 29) {
      const Rgb p = pixel(static_cast<float>(x), static_cast<float>(y));
      distinct += std::abs(p.r - first.r) + std::abs(p.g - first.g) + std::abs(p.b - first.b) > 30;
    }
  expect(distinct > 50, "picture is not blank", first);

  // The demo's camera, headless, finds the places.
  eng::Log::setEchoLevel(eng::LogLevel::Error);
  eng::Engine engine(
      eng::EngineConfig{std::filesystem::temp_directory_path() / "crumble-shotcheck", {}});
  engine.input().setScreenSize({static_cast<float>(w), static_cast<float>(h)});
  eng::Object* o = engine.createObject("Camera");
  o->transform().setPosition(crumble::kDemoCameraPosition);
  o->transform().lookAt(crumble::kDemoCameraTarget);
  auto* cam = o->addComponent<eng::Camera>();
  cam->fieldOfView = crumble::kDemoFieldOfView;

  const eng::Color bg = crumble::HexColor(crumble::kDemoBackground);
  expect(near(pixel(12, h - 300.0f), bg, 1.0f, 8), "background behind the scene",
         pixel(12, h - 300.0f));

  const Rgb badge = pixel(w * 0.5f - w * 0.22f, h - 150.0f * h / 1920.0f);
  expect(badge.r > 235 && badge.g > 235 && badge.b > 235, "white HUD badge at the top", badge);

  const eng::Vec3 groundPoint = cam->worldToScreenPoint({-4.0f, 0.0f, -3.5f});
  const Rgb ground = pixel(groundPoint.x, groundPoint.y);
  const eng::Color g = crumble::HexColor(crumble::kDemoGround);
  bool lit = false;
  for (float s = 0.4f; s <= 1.0f; s += 0.02f) lit |= near(ground, g, s, 10);
  expect(lit, "lit ground in front of the tower", ground);

  const eng::Vec3 brickPoint = cam->worldToScreenPoint({-0.5f, 0.45f, -1.5f});
  const Rgb brick = pixel(brickPoint.x, brickPoint.y);
  expect(brick.r > 70 && brick.r > 2 * brick.g && brick.r > 2 * brick.b, "red brick of the tower",
         brick);

  stbi_image_free(data);
  std::printf("%d passed, %d failed\n", 5 - failures, failures);
  return failures == 0 ? 0 : 1;
}
