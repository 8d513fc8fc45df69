// What a second game started on a data folder that another game owns shows
// (a double launch): that the game is already open with this folder, and a
// button that closes this window. It plays nothing: nothing it did could be
// saved without overwriting the other game's progress.
#pragma once

#include <functional>
#include <string>

namespace eng {
class Engine;
}

namespace crumble {

/// The sentence for the log, the console and the screen.
std::string AlreadyOpenText(const std::string& folder);

/// Builds the notice in `engine` (an engine of its own, whose data folder is
/// not the owned one); `onClose` runs when its button is pressed.
void BuildAlreadyOpenScreen(eng::Engine& engine, const std::string& folder,
                            std::function<void()> onClose);

}  // namespace crumble
