// Builds a tower's blocks from a tower file: Base64 of a gzip stream of
// lines "template,px,py,pz,rx,ry,rz,sx,sy,sz" after one header line.
// Positions are world positions; rotation (Euler degrees) and scale are
// local to the tower root.
#pragma once

#include <string>
#include <vector>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "engine/scene/resources.h"

namespace crumble {

class TowerBuilder : public eng::Behaviour<TowerBuilder>, public eng::SingleInstance<TowerBuilder> {
 public:
  /// Block templates, found by object name; they may be inactive.
  std::vector<eng::Ref<eng::Object>> mTemplates;

  /// Clones the blocks of `tower_file` under `tower_root`. Returns the number
  /// of blocks made; a file that cannot be decoded is logged with the reason
  /// and makes nothing, a malformed line is logged and skipped.
  int BuildTower(const eng::TextAsset& tower_file, eng::Transform& tower_root);
};

/// One block of a tower file.
struct TowerBlock {
  std::string templateName;
  float values[9];  ///< position xyz, Euler angles xyz, scale xyz
};

/// Parses plain tower text (header skipped). Malformed lines are logged
/// with `source` and their line number and left out.
std::vector<TowerBlock> ParseTowerText(const std::string& text, const std::string& source);
/// The plain tower text for blocks, with the header line.
std::string WriteTowerText(const std::vector<TowerBlock>& blocks);

}  // namespace crumble
