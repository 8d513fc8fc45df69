/*
 * Turns packed tower files into block objects, and plain tower text into records and back.
 * BuildTower unpacks the text, finds templates by name, clones them and drops blocks that overlap
 * earlier ones; ParseTowerText reads the same line format without making objects. Both pass their
 * lines through parseBlock, so the same number limits hold for each. A bad line costs only that
 * line, while a file that cannot be unpacked builds nothing. StandTowerOnTestGround prepares
 * solver, ground and templates, then calls BuildTower.
 */
#include "game/level/tower_builder.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/physics/collider.h"
#include "engine/scene/engine.h"
#include "game/level/block_library.h"
#include "game/level/block_overlaps.h"
#include "game/level/tower_setting.h"
#include "game/save/config_manager.h"
#include "game/save/string_manager.h"
#include "game/save/text_codec.h"

namespace crumble {

namespace {
// Both readers start at the second line without looking at this text, so it may change but must
// stay exactly one line.
constexpr const char* kHeader =
    "Name,PositionX,PositionY,PositionZ,RotationX,RotationY,RotationZ,ScaleX,ScaleY,ScaleZ";

}  // namespace

namespace {
/// Reads the ten fields of a block line; empty when fine, else why not.
std::string parseBlock(const std::vector<std::string>& fields, TowerBlock& b) {
  // On failure the block is left partly filled, so callers must discard it whenever a reason comes
  // back. Fields beyond the tenth are ignored.
  b.templateName = fields[0];
  if (fields.size() < 10) return "fewer than ten fields";
  // Value i sits in field i + 1, after the name, and messages count fields from 1: a bad PositionX
  // is i = 0 and is reported as field 2.
  for (int i = 0; i < 9; ++i) {
    const auto v = eng::parseFloat(fields[static_cast<size_t>(i + 1)]);
    if (!v) return "field " + std::to_string(i + 2) + " is not a finite number";
    b.values[i] = *v;
  }
  for (int i = 0; i < 3; ++i)
    if (std::fabs(b.values[i]) > kMaxTowerCoordinate)
      return "the position is farther than " + eng::formatNumber(kMaxTowerCoordinate) +
             " from the origin";
  for (int i = 3; i < 6; ++i)
    if (std::fabs(b.values[i]) > 3600.0f) return "an angle is past ten turns";
  // Zero and negative scales fail here too, so a block can be neither flat nor mirrored.
  for (int i = 6; i < 9; ++i)
    if (!(b.values[i] >= kMinBlockScale && b.values[i] <= kMaxBlockScale))
      return "a scale is outside " + eng::formatNumber(kMinBlockScale) + " to " +
             eng::formatNumber(kMaxBlockScale);
  return {};
}

/// The plain text of a packed tower file (Base64 of gzip), bounded.
std::string unpackTower(const std::string& packed) {
  // Bad Base64 is turned into an exception so that BuildTower can report it in the same handler as
  // other unpacking errors.
  const auto bytes = Base64Decode(packed);
  if (!bytes) throw std::runtime_error("The input is not a valid Base-64 string");
  return GzipDecompress(*bytes, kMaxTowerText);
}

}  // namespace

std::vector<TowerBlock> ParseTowerText(const std::string& text, const std::string& source) {
  std::vector<TowerBlock> blocks;
  const auto lines = StringManager::getAllLine(text);
  for (size_t n = 1; n < lines.size(); ++n) {
    const auto fields = SplitFields(lines[n], ',');
    // In text with CRLF line ends, a blank line can arrive as a lone carriage return, which counts
    // as empty here.
    if (fields[0].empty() || fields[0] == "\r") continue;
    TowerBlock b;
    if (const std::string why = parseBlock(fields, b); !why.empty()) {
      eng::Log::error("tower " + source + " line " + std::to_string(n + 1) + ": " + why +
                      ", skipped: \"" + Printable(lines[n]) + "\"");
      continue;
    }
    // Tested only once a further valid block turns up, so a tower of exactly kMaxTowerBlocks logs
    // nothing, and malformed lines do not use up the limit.
    if (static_cast<int>(blocks.size()) == kMaxTowerBlocks) {
      eng::Log::error("tower " + source + " has more than " + std::to_string(kMaxTowerBlocks) +
                      " blocks; the rest, from line " + std::to_string(n + 1) + ", are left out");
      break;
    }
    blocks.push_back(b);
  }
  return blocks;
}

std::string WriteTowerText(const std::vector<TowerBlock>& blocks, bool shortNumbers) {
  std::string out = kHeader;
  char buf[64];
  for (const TowerBlock& b : blocks) {
    out += "\n" + b.templateName;
    for (float v : b.values) {
      // Tiny values become plain zero first; otherwise -0.00003 would be written as -0.0000. The
      // buffer suffices for the largest float, which needs 47 characters with comma, sign,
      // decimals and terminator.
      std::snprintf(buf, sizeof buf, ",%.4f", static_cast<double>(std::fabs(v) < 5e-5f ? 0.0f : v));
      std::string number = buf;
      // ",12.5000" becomes ",12.5" and ",100.0000" becomes ",100": trimming zeros stops at the
      // point, so zeros of the whole part survive.
      if (shortNumbers) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
        if (number == ",-0") number = ",0";
      }
      out += number;
    }
  }
  out += "\n";
  return out;
}

int TowerBuilder::BuildTower(const eng::TextAsset& tower_file, eng::Transform& tower_root) {
  std::string text;
  try {
    text = unpackTower(tower_file.text);
  } catch (const std::exception& e) {
    eng::Log::error("tower " + tower_file.name + " cannot be read: " + e.what());
    return 0;
  }
  int made = 0;
  eng::Engine& engine = tower_root.object().engine();
  const auto lines = StringManager::getAllLine(text);
  OverlapGrid placed;
  int overlapping = 0;
  for (size_t n = 1; n < lines.size(); ++n) {
    const auto fields = SplitFields(lines[n], ',');
    std::vector<eng::Object*> matches;
    // Every live template with the name is collected, so two templates sharing a name give two
    // clones per line. References whose object is gone are passed over.
    for (const auto& ref : mTemplates)
      if (eng::Object* t = ref.get(); t && t->name == fields[0]) matches.push_back(t);
    if (matches.empty()) {
      // Empty lines make nothing; a name no template has is a content mistake.
      if (!fields[0].empty() && fields[0] != "\r")
        eng::Log::error("tower " + tower_file.name + " line " + std::to_string(n + 1) +
                        ": no block template is named \"" + Printable(fields[0]) + "\", skipped");
      continue;
    }
    TowerBlock b;
    if (const std::string why = parseBlock(fields, b); !why.empty()) {
      eng::Log::error("tower " + tower_file.name + " line " + std::to_string(n + 1) + ": " + why +
                      ", skipped: \"" + Printable(lines[n]) + "\"");
      continue;
    }
    // Stops before a line whose matches would not all fit. Blocks left out for overlap are not in
    // made, so they leave room for later lines.
    if (made + static_cast<int>(matches.size()) > kMaxTowerBlocks) {
      eng::Log::error("tower " + tower_file.name + " has more than " +
                      std::to_string(kMaxTowerBlocks) + " blocks; the rest, from line " +
                      std::to_string(n + 1) + ", are left out");
      break;
    }
    for (eng::Object* tmpl : matches) {
      // Position is set in world space, but rotation and scale are local to the root, so a turned
      // root turns each block without moving it. All three must be set before BoxOf measures the
      // clone.
      eng::Object* clone = engine.instantiate(*tmpl, &tower_root.object());
      clone->setActive(true);
      clone->transform().setPosition({b.values[0], b.values[1], b.values[2]});
      clone->transform().setLocalEulerAngles({b.values[3], b.values[4], b.values[5]});
      clone->transform().setLocalScale({b.values[6], b.values[7], b.values[8]});
      // A block placed in another's space is left out: built, the two would
      // throw each other (and the tower) apart.
      if (const auto box = BoxOf(*clone)) {
        float depth = 0.0f;
        const int line = static_cast<int>(n + 1);
        if (const int other = placed.FirstOverlap(*box, line, &depth); other >= 0) {
          // The counter goes up for every overlap but only the first five are logged singly; with
          // 7, the summary after the loop reports 2 more.
          if (overlapping++ < 5)
            eng::Log::error("tower " + tower_file.name + " line " + std::to_string(line) + " (" +
                            fields[0] + ") overlaps line " + std::to_string(other) + " by " +
                            eng::formatNumber(depth) + " m; line " + std::to_string(line) +
                            " is left out");
          // Removed at once, so the root's children match the blocks made. Its box is never added
          // to the grid, so a later block overlapping only this one is kept.
          engine.destroyImmediate(clone);
          continue;
        }
        placed.Add(*box, line);
      }
      ++made;
    }
  }
  if (overlapping > 5)
    eng::Log::error("tower " + tower_file.name + ": " + std::to_string(overlapping - 5) +
                    " more overlapping lines left out");
  return made;
}

// Only a collider on the block itself counts, not one on a child. The last member holds half
// extents: size 1, 1, 1 at scale 2, 1, 4 gives 1, 0.5, 2.
std::optional<BlockBox> BoxOf(const eng::Object& block) {
  const auto* box = block.getComponent<eng::BoxCollider>();
  if (!box) return std::nullopt;
  const eng::Transform& t = block.transform();
  return BlockBox{t.transformPoint(box->center), t.rotation(), box->size * t.lossyScale() * 0.5f};
}

eng::Object* StandTowerOnTestGround(eng::Engine& engine, const eng::TextAsset& tower_file,
                                    float turnDegrees) {
  UseTowerSolver(engine, kNewTowerSolver);
  eng::Object* ground = engine.createObject("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->addComponent<eng::BoxCollider>()->size = {40, 1, 40};
  eng::Object* holder = engine.createObject("Templates");
  auto* builder = holder->addComponent<TowerBuilder>();
  for (eng::Object* t : CreateBlockTemplates(engine, *holder)) builder->mTemplates.emplace_back(t);
  eng::Object* root = engine.createObject("Tower");
  // A template that turns the tower turns each block in place (positions
  // stay the file's).
  root->transform().setRotation(eng::quatFromEuler({0.0f, turnDegrees, 0.0f}));
  // The root must be turned before this call; turning it afterwards would swing the finished
  // blocks around the root.
  builder->BuildTower(tower_file, root->transform());
  return root;
}

}  // namespace crumble
