// The content of the skin scene ("Skin": the carousel of the six cannons
// with its own camera, the drag surface on the swipe layer and the shop
// panel) and of the new-skin offer in the HUD scene (the five display models
// on their own layer, the camera that draws only them into the offer's
// picture, and the buttons).
#pragma once

namespace eng {
class Engine;
class Scene;
}  // namespace eng

namespace crumble {

class MainUI;

void BuildSkinScene(eng::Engine& engine, eng::Scene& scene);
void BuildWatchGetSkinPanel(eng::Engine& engine, MainUI& hud);

}  // namespace crumble
