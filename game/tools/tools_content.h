// The hidden testers' tools in the HUD: an invisible button above the level
// bar (eleven quick taps open the physics tuning panel), one in the lower
// left corner (twenty-one open the ad SDK's mediation debugger), and the
// tuning panel with its six number fields.
#pragma once

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace crumble {

void BuildHiddenTools(eng::Engine& engine, eng::Object& hud);

}  // namespace crumble
