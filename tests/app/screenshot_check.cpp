// Checks a screenshot of the first level: the background colour behind the 3D
// view, the HUD's level badge, the lit ground beside the tower, a red brick of
// the tower, the gold rug under it and the blue barrel of the first cannon, at
// places found with the level's own camera. With --result, a screenshot of the
// result panel: the scene dimmed behind it and its gold stars and title.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <stb/stb_image.h>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/scene/engine.h"
#include "game/level/game_controller.h"
#include "game/level/level_scene.h"
#include "game/level/tower_resources.h"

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
  const bool result = argc == 3 && std::string(argv[1]) == "--result";
  if (argc != 2 && !result) {
    std::fprintf(stderr, "usage: screenshot_check [--result] FILE.png\n");
    return 2;
  }
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(argv[argc - 1], &w, &h, &n, 3);
  if (!data) {
    std::fprintf(stderr, "cannot read %s\n", argv[argc - 1]);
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

  if (result) {
    // The level behind the panel is dimmed: the pink background turns dark.
    const Rgb behind = pixel(12, h - 300.0f);
    expect(behind.r + behind.g + behind.b < 400, "scene dimmed behind the panel", behind);
    // The title and the three stars are gold, in the upper third.
    int gold = 0;
    for (int y = static_cast<int>(h * 0.6f); y < static_cast<int>(h * 0.88f); y += 2)
      for (int x = 0; x < w; x += 2) {
        const Rgb p = pixel(static_cast<float>(x), static_cast<float>(y));
        gold += p.r > 220 && p.g > 170 && p.b < 90;
      }
    const int needed = w * h / 400;  // stars and title cover far more than this
    expect(gold > needed, "gold title and stars (" + std::to_string(gold) + " samples)",
           pixel(w * 0.5f, h * 0.69f));
    stbi_image_free(data);
    std::printf("%d passed, %d failed\n", 3 - failures, failures);
    return failures == 0 ? 0 : 1;
  }

  // The demo's camera, headless, finds the places.
  eng::Log::setEchoLevel(eng::LogLevel::Error);
  eng::Engine engine(
      eng::EngineConfig{std::filesystem::temp_directory_path() / "crumble-shotcheck", {}});
  engine.input().setScreenSize({static_cast<float>(w), static_cast<float>(h)});
  eng::Object* o = engine.createObject("Camera");
  o->transform().setPosition(crumble::kLevelCameraPosition);
  o->transform().lookAt(crumble::kLevelCameraTarget);
  auto* cam = o->addComponent<eng::Camera>();
  cam->fieldOfView = crumble::kLevelFieldOfView;

  const eng::Color bg = crumble::GameController::HexToColor("F9DDE4").value();
  expect(near(pixel(12, h - 300.0f), bg, 1.0f, 8), "background behind the scene",
         pixel(12, h - 300.0f));

  // The coral badge of the current level, left of the middle of the top bar.
  const Rgb badge = pixel(w * 0.27f, h - h * 0.085f);
  expect(badge.r > 200 && badge.g > 80 && badge.g < 150 && badge.b < 130,
         "coral level badge at the top", badge);

  // The number on that badge: its dark rim lies around its white letters,
  // with no stray bits of the atlas's other glyphs beside them.
  {
    const float cx = w * 0.295f, cy = h * 0.901f, r = w * (70.0f / 1080.0f) - 4.0f;
    const int reach = std::max(3, static_cast<int>(3.0f * w / 540.0f + 0.5f));
    std::vector<std::pair<int, int>> ink;
    std::vector<char> white(static_cast<size_t>(w) * h, 0);
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
      for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r || x < 0 || y < 0 || x >= w || y >= h)
          continue;
        const Rgb p = pixel(static_cast<float>(x), static_cast<float>(y));
        if (std::min({p.r, p.g, p.b}) > 225)
          white[static_cast<size_t>(y) * w + x] = 1;
        else if (std::max({p.r, p.g, p.b}) < 120)
          ink.emplace_back(x, y);
      }
    int stray = 0;
    for (const auto& [x, y] : ink) {
      bool near = false;
      for (int dy = -reach; dy <= reach && !near; ++dy)
        for (int dx = -reach; dx <= reach && !near; ++dx) {
          const int xx = x + dx, yy = y + dy;
          near = xx >= 0 && yy >= 0 && xx < w && yy < h && white[static_cast<size_t>(yy) * w + xx];
        }
      stray += !near;
    }
    expect(!ink.empty() && stray == 0,
           "the badge's number outlined with nothing stray (" + std::to_string(stray) + " of " +
               std::to_string(ink.size()) + " rim pixels away from the letters)",
           pixel(cx, cy));
  }

  const eng::Vec3 groundPoint = cam->worldToScreenPoint({-4.5f, 0.0f, 12.0f});
  const Rgb ground = pixel(groundPoint.x, groundPoint.y);
  const eng::Color g = crumble::GameController::HexToColor("E38FA6").value();
  bool lit = false;
  for (float s = 0.4f; s <= 1.0f; s += 0.02f) lit |= near(ground, g, s, 10);
  expect(lit, "lit ground beside the tower", ground);

  const eng::Vec3 brickPoint =
      cam->worldToScreenPoint(crumble::kTowerSpot + eng::Vec3(0.25f, 0.45f, -0.8f));
  const Rgb brick = pixel(brickPoint.x, brickPoint.y);
  expect(brick.r > 70 && brick.r > 2 * brick.g && brick.r > 2 * brick.b, "red brick of the tower",
         brick);

  const eng::Vec3 rugPoint =
      cam->worldToScreenPoint(crumble::kTowerSpot + eng::Vec3(-1.6f, 0.0f, -0.8f));
  const Rgb rug = pixel(rugPoint.x, rugPoint.y);
  expect(rug.r > 150 && rug.g > 110 && rug.b < 110 && rug.r > rug.b + 80,
         "gold rug under the tower", rug);

  const Rgb barrel = pixel(w * 0.5f, h * 0.12f);
  expect(barrel.b > 120 && barrel.b > barrel.r + 60, "blue barrel of the first cannon", barrel);

  stbi_image_free(data);
  std::printf("%d passed, %d failed\n", 8 - failures, failures);
  return failures == 0 ? 0 : 1;
}
