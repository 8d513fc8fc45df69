#include "game/level/tower_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/parse.h"
#include "game/level/level_scene.h"
#include "game/level/tower_resources.h"

namespace crumble {

namespace {

// The narrowest phone screen the game is laid out for (9 : 19.5), and the
// part of it a tower may cover: clear of the level badges at the top and of
// the sides by a little.
constexpr float kNarrowestAspect = 9.0f / 19.5f;
constexpr float kSideMargin = 0.98f;  // of the half width
constexpr float kTopLimit = 0.72f;    // of the half height, from the middle up

std::string where(const eng::Vec3& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
  return buf;
}

}  // namespace

TowerPlacement JudgeTowerPlacement(const std::vector<BlockBounds>& blocks) {
  TowerPlacement out;
  if (blocks.empty()) return out;
  eng::Vec3 lo(1e30f), hi(-1e30f);
  for (const BlockBounds& b : blocks) {
    lo = glm::min(lo, b.lo);
    hi = glm::max(hi, b.hi);
  }
  const eng::Vec3 spot = kTowerSpot;
  const eng::Vec3 middle = (lo + hi) * 0.5f;
  if (lo.x < spot.x - kPlatformHalfSize || hi.x > spot.x + kPlatformHalfSize ||
      lo.z < spot.z - kPlatformHalfSize || hi.z > spot.z + kPlatformHalfSize || lo.y < -0.05f) {
    out.onPlatform = false;
    out.problems.push_back("it reaches from " + where(lo) + " to " + where(hi) +
                           ", off the platform around the tower spot " + where(spot) +
                           " (generate it with --at " + eng::formatNumber(spot.x) + "," +
                           eng::formatNumber(spot.y) + "," + eng::formatNumber(spot.z) + ")");
  } else if (std::hypot(middle.x - spot.x, middle.z - spot.z) > kSpotTolerance) {
    out.problems.push_back("its middle " + where(middle) + " is away from the tower spot " +
                           where(spot));
  }
  // The level camera on the narrowest screen: every corner must show.
  const glm::mat4 view =
      glm::lookAt(kLevelCameraPosition, kLevelCameraTarget, eng::Vec3(0.0f, 1.0f, 0.0f));
  const glm::mat4 proj =
      glm::perspective(glm::radians(kLevelFieldOfView), kNarrowestAspect, 0.3f, 1000.0f);
  float widest = 0.0f, highest = -1e9f;
  for (const BlockBounds& b : blocks)
    for (int i = 0; i < 8; ++i) {
      const eng::Vec3 corner(i & 1 ? b.hi.x : b.lo.x, i & 2 ? b.hi.y : b.lo.y,
                             i & 4 ? b.hi.z : b.lo.z);
      const glm::vec4 clip = proj * view * glm::vec4(corner, 1.0f);
      if (clip.w <= 0.0f) {
        widest = 1e9f;
        continue;
      }
      widest = std::max(widest, std::fabs(clip.x / clip.w));
      highest = std::max(highest, clip.y / clip.w);
    }
  if (widest > kSideMargin)
    out.problems.push_back("it is wider than the camera shows on a narrow phone (" +
                           std::to_string(static_cast<int>(widest * 100.0f)) +
                           " % of the half width)");
  if (highest > kTopLimit)
    out.problems.push_back(
        "it is taller than the camera shows under the level badges (its top at " +
        std::to_string(static_cast<int>(highest * 100.0f)) + " % of the half height)");
  return out;
}

}  // namespace crumble
