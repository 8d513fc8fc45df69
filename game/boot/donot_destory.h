// Keeps its object (its root) alive across scene loads.
#pragma once

#include "engine/scene/component.h"
#include "engine/scene/engine.h"

namespace crumble {

class DonotDestory : public eng::Behaviour<DonotDestory> {
 protected:
  void awake() override { engine().dontDestroyOnLoad(&object()); }
};

}  // namespace crumble
