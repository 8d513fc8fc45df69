// The tower builder the game uses: a packed tower file (or plain block
// lines, packed here) built into real blocks, within its bounds.
#include "engine/scene/object.h"
#include "fuzz/fuzz_common.h"
#include "game/level/block_library.h"
#include "game/level/tower_builder.h"
#include "game/save/config_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eng::Engine& engine = fuzzing::engine();
  static crumble::TowerBuilder* builder = [&] {
    eng::Object* holder = engine.createObject("Templates");
    auto* b = holder->addComponent<crumble::TowerBuilder>();
    for (eng::Object* t : crumble::CreateBlockTemplates(engine, *holder))
      b->mTemplates.emplace_back(t);
    return b;
  }();
  std::string input = fuzzing::text(data, size);
  try {
    crumble::ConfigManager::DecompressString(input);
  } catch (const std::exception&) {
    input = crumble::ConfigManager::CompressString(input);  // plain lines are fuzzed too
  }
  eng::Object* root = engine.createObject("Tower");
  const int made = builder->BuildTower({"fuzz", input}, root->transform());
  if (made < 0 || made > crumble::kMaxTowerBlocks) __builtin_trap();
  engine.destroyImmediate(root);
  return 0;
}
