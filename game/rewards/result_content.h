// The content of the result panel and the rate prompt, built into the HUD
// scene: a dimmed overlay with the title, the shots line, three star slots
// and their animated stars, the chest with its fill bar and counter, the
// offer button with its film icon, "No thanks", the reward cards; and the
// five-star prompt.
#pragma once

#include <memory>

namespace eng {
class Engine;
}

namespace crumble {

class MainUI;
struct IDAsset;

void BuildResultPanel(eng::Engine& engine, MainUI& hud);
void BuildRatePanel(eng::Engine& engine, MainUI& hud, std::shared_ptr<const IDAsset> identity);

}  // namespace crumble
