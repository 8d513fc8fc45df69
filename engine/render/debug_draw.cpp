#include "engine/render/debug_draw.h"

#include "engine/scene/engine.h"

namespace eng {

// Shapes of the last frame are dropped as the next one begins, after they were drawn.
DebugDraw::DebugDraw(Engine& engine)
    : engine_(engine),
      hookId_(engine.addHook(FramePhase::EarlyUpdate, [this] { spheres_.clear(); })) {}

DebugDraw::~DebugDraw() {
  engine_.removeHook(hookId_);
}

DebugDraw& DebugDraw::of(Engine& engine) {
  return engine.service<DebugDraw>();
}

}  // namespace eng
