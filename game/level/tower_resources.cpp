/*
 * Registers a "Tower/<name>" template per tower and fills in its root object when the template is
 * used. Registration fixes only the name and destroy height; the tower file is read later, in
 * buildTower. That sets up the TowerSetting, a rug sized to the footprint and the list of looks,
 * while the blocks themselves are built by TowerSetting::start from the text stored here.
 */
#include "game/level/tower_resources.h"

#include <algorithm>
#include <map>

#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/render/renderers.h"
#include "engine/scene/engine.h"
#include "game/level/tower_builder.h"
#include "game/level/tower_setting.h"
#include "game/save/config_manager.h"
#include "game/save/string_manager.h"

namespace crumble {

namespace {

constexpr float kDefaultDestroyHeight = 0.45f;

/// content/towers/towers.txt: "Name,DestroyHeight" per line.
std::map<std::string, float> destroyHeights(eng::Engine& engine) {
  // A missing table reads as empty text, so towers then fall back to the default height with a
  // warning each.
  return ReadDestroyHeights(engine.resources().loadText("towers/towers.txt").value_or(""),
                            "towers/towers.txt");
}

// Makes a new material on each call, so recolouring one rug leaves the others alone.
eng::MaterialRef rugMaterial(const char* name, eng::Color c) {
  auto m = std::make_shared<eng::Material>();
  m->name = name;
  m->color = c;
  return m;
}

void buildTower(eng::Engine& engine, eng::Object& root, const std::string& name,
                float destroyHeight) {
  auto* setting = root.addComponent<TowerSetting>();
  const std::string file = "towers/" + name + ".tower";
  const auto text = engine.resources().loadText(file);
  // Not fatal: the empty text makes TowerSetting::start build nothing, find no bodies and skip the
  // row.
  if (!text) eng::Log::error("tower \"" + name + "\": no tower file " + file);
  setting->mTowerConfig = {name + ".tower", text.value_or("")};
  setting->mDestroyHeight = destroyHeight;
  root.transform().setPosition(kTowerSpot);

  // The rug under the footprint: decoration, below the destroy height, so the judge leaves it out.
  eng::Vec3 lo(1e9f), hi(-1e9f);
  if (text) {
    try {
      // Only x and z of each block's position are used, not its size; the margin added to the rug
      // below has to cover the blocks' own extent.
      for (const TowerBlock& b : ParseTowerText(ConfigManager::DecompressString(*text), file)) {
        lo = glm::min(lo, eng::Vec3(b.values[0], 0, b.values[2]));
        hi = glm::max(hi, eng::Vec3(b.values[0], 0, b.values[2]));
      }
    } catch (const std::exception&) {
      // Reported when the tower is built.
    }
  }
  // Still inside out means no block was read, and the rug becomes a 2.2 by 2.2 square on the tower
  // spot.
  if (lo.x > hi.x) lo = hi = kTowerSpot;
  eng::Object* rug = engine.createObject("Rug", &root);
  // Reaches 1.1 past the outermost block positions on each side: x from -1 to 1 gives a width of
  // 4.2.
  const eng::Vec3 size(hi.x - lo.x + 2.2f, 0.012f, hi.z - lo.z + 2.2f);
  rug->transform().setPosition({(lo.x + hi.x) / 2, 0.0f, (lo.z + hi.z) / 2});
  auto* rugRenderer = rug->addComponent<eng::MeshRenderer>();
  rugRenderer->mesh = eng::boxMesh(size);
  rugRenderer->sharedMaterial = rugMaterial("Rug", {0.98f, 0.96f, 0.92f, 1});
  rugRenderer->castShadows = false;

  // A level row's mTowerTemplate is an index into this list, so the order of the push_back calls
  // is fixed: gold, quarter turn, mint, then sky turned by 45 degrees. Add new looks at the end.
  auto* templates = root.addComponent<TowerTemplateList>();
  // Pairs a new material with the rug's renderer; TowerSetting::start assigns it if the row picks
  // this template.
  auto recolour = [&](eng::Color c, const char* materialName) {
    TowerTemplate t;
    t.mTowerPosition = kTowerSpot;
    t.mMaterialManager.push_back(
        {rugMaterial(materialName, c), {eng::Ref<eng::MeshRenderer>(rugRenderer)}});
    return t;
  };
  templates->mTowerTemplateList.push_back(recolour({1.0f, 0.80f, 0.32f, 1}, "RugGold"));
  // Has no materials, so the rug keeps the colour it was built with.
  TowerTemplate turned;
  turned.mTowerPosition = kTowerSpot;
  turned.mTowerRotation = {0, 90, 0};
  templates->mTowerTemplateList.push_back(turned);
  templates->mTowerTemplateList.push_back(recolour({0.62f, 0.94f, 0.80f, 1}, "RugMint"));
  // Turned an eighth, on a sky rug: every pane of a glass tower shows a face.
  TowerTemplate corner = recolour({0.62f, 0.82f, 0.98f, 1}, "RugSky");
  corner.mTowerRotation = {0, 45, 0};
  templates->mTowerTemplateList.push_back(corner);
}

}  // namespace

std::map<std::string, float> ReadDestroyHeights(const std::string& text, const std::string& where) {
  std::map<std::string, float> out;
  const auto lines = StringManager::getAllLine(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string line = Trim(lines[n]);
    if (line.empty() || line[0] == '#') continue;
    const auto fields = SplitFields(line, ',');
    const auto h = fields.size() >= 2 ? eng::parseFloat(fields[1]) : std::nullopt;
    if (!h || *h < -10.0f || *h > 50.0f) {
      // `n` also counts blank and comment lines, so the number matches the line in the text.
      eng::Log::error(where + " line " + std::to_string(n + 1) + ": \"" + Printable(line) +
                      "\" is not Name,DestroyHeight; skipped");
      continue;
    }
    // A name listed twice keeps its last height. Fields after the second are ignored.
    out[Trim(fields[0])] = *h;
  }
  return out;
}

void RegisterTowers(eng::Engine& engine, const std::vector<std::string>& names) {
  const auto heights = destroyHeights(engine);
  for (const std::string& name : names) {
    // Skipping known names lets lists overlap or repeat a tower; the first registration stays.
    if (name.empty() || engine.resources().hasTemplate("Tower/" + name)) continue;
    const auto it = heights.find(name);
    if (it == heights.end())
      eng::Log::warning("towers/towers.txt has no destroy height for \"" + name + "\"; using " +
                        eng::formatNumber(kDefaultDestroyHeight));
    RegisterTower(engine, name, it == heights.end() ? kDefaultDestroyHeight : it->second);
  }
}

void RegisterTower(eng::Engine& engine, const std::string& name, float destroyHeight) {
  // The callback runs later, so name and height are copied into it. The engine is held by
  // reference and must outlive the template.
  engine.resources().registerTemplate("Tower/" + name,
                                      [&engine, name, destroyHeight](eng::Object& root) {
                                        buildTower(engine, root, name, destroyHeight);
                                      });
}

}  // namespace crumble
