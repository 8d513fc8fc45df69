// The vibration test panel's fields: one field per input line.
#include "engine/ui/widgets.h"
#include "fuzz/fuzz_common.h"
#include "game/save/string_manager.h"
#include "game/services/vibrate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  eng::Engine& engine = fuzzing::engine();
  eng::Object* o = engine.createObject("Panel");
  auto* panel = o->addComponent<crumble::VibratePanel>();
  for (const std::string& line : crumble::StringManager::getAllLine(fuzzing::text(data, size))) {
    auto* field = engine.createObject("Field", o)->addComponent<eng::InputField>();
    field->text = line;
    // One field goes into both lists, which keeps them equally long and tries each line as a
    // pattern and as an amplitude.
    panel->mPatternList.emplace_back(field);
    panel->mamplitudesList.emplace_back(field);
  }
  panel->OnCustomImpact();
  // The fields were created under this object, so removing it keeps one input's panel out of the
  // next run.
  engine.destroyImmediate(o);
  return 0;
}
