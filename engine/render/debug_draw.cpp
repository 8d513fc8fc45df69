#include "engine/render/debug_draw.h"

#include "engine/scene/engine.h"

namespace eng {

// Registered on first use, so it runs after any renderer that was set up before.
DebugDraw::DebugDraw(Engine& engine)
    : engine_(engine), hookId_(engine.addHook(FramePhase::Render, [this] { spheres_.clear(); })) {}

DebugDraw::~DebugDraw() { engine_.removeHook(hookId_); }

DebugDraw& DebugDraw::of(Engine& engine) { return engine.service<DebugDraw>(); }

}  // namespace eng
