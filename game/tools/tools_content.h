// The hidden testers' tools in the HUD: a tap area above the level bar
// (eleven quick taps open the physics tuning panel), one in the lower left
// corner (twenty-one open the ad SDK's mediation debugger), one in the lower
// right corner (eleven open the haptics test panel), and the two panels.
#pragma once

namespace eng {
class Engine;
class Object;
}  // namespace eng

namespace crumble {

void BuildHiddenTools(eng::Engine& engine, eng::Object& hud);

}  // namespace crumble
