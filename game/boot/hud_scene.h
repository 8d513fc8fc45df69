// The content of the main scene "MainUI": the HUD (level badges and the
// progress bar at the top, the shop button with its new-skin mark at the top
// left, the settings gear at the top right, the three fire-mode buttons at
// the lower right, the drag hint at the bottom) and the settings panel.
#pragma once

namespace eng {
class Engine;
class Scene;
}  // namespace eng

namespace crumble {

void BuildHudScene(eng::Engine& engine, eng::Scene& scene);

}  // namespace crumble
