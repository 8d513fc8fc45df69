// Builds a tower's blocks from a tower file: Base64 of a gzip stream of
// lines "template,px,py,pz,rx,ry,rz,sx,sy,sz" after one header line.
// Positions are world positions; rotation (Euler degrees) and scale are
// local to the tower root.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "engine/scene/resources.h"
#include "game/level/block_overlaps.h"

namespace crumble {

/// Bounds of a tower: ten times the blocks of the largest shipped one, and
/// blocks that a level can hold (positions in world units, scales).
inline constexpr int kMaxTowerBlocks = 1440;
inline constexpr float kMaxTowerCoordinate = 1000.0f;
inline constexpr float kMinBlockScale = 0.001f;
inline constexpr float kMaxBlockScale = 100.0f;
/// The largest tower text unpacked (1,440 lines are about 120 KB).
inline constexpr std::size_t kMaxTowerText = 1u << 20;

class TowerBuilder : public eng::Behaviour<TowerBuilder>, public eng::SingleInstance<TowerBuilder> {
 public:
  /// Block templates, found by object name; they may be inactive.
  std::vector<eng::Ref<eng::Object>> mTemplates;

  /// Clones the blocks of `tower_file` under `tower_root`. Returns the number
  /// of blocks made; a file that cannot be decoded (or unpacks to more than
  /// kMaxTowerText) is logged with the reason and makes nothing, a malformed
  /// line (a number that is not finite, a position or scale out of bounds) is
  /// logged and skipped, a line naming no template is logged and skipped, a
  /// block that overlaps one of an earlier line (deeper than
  /// kOverlapTolerance) is logged with both lines and left out, and blocks
  /// past kMaxTowerBlocks are logged and left out.
  int BuildTower(const eng::TextAsset& tower_file, eng::Transform& tower_root);
};

/// A tower file built on a ground of its own (40 m square, its top at y = 0)
/// with the game's block templates and the solver a new tower plays with:
/// what the tower checks and the benchmarks stand. Returns the tower's root
/// (its blocks are its children; none when the file made none).
eng::Object* StandTowerOnTestGround(eng::Engine& engine, const eng::TextAsset& tower_file,
                                    float turnDegrees = 0.0f);

/// A block's collision box in world space (its own box collider), if it has one.
std::optional<BlockBox> BoxOf(const eng::Object& block);

/// One block of a tower file.
struct TowerBlock {
  std::string templateName;
  float values[9];  ///< position xyz, Euler angles xyz, scale xyz
};

/// Parses plain tower text (header skipped). Malformed lines are logged
/// with `source` and their line number and left out, as are blocks past
/// kMaxTowerBlocks.
std::vector<TowerBlock> ParseTowerText(const std::string& text, const std::string& source);
/// The plain tower text for blocks, with the header line: each number to four
/// decimals, or (`shortNumbers`) without the trailing zeros, which reads the same.
std::string WriteTowerText(const std::vector<TowerBlock>& blocks, bool shortNumbers = false);

}  // namespace crumble
