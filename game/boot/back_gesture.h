// The back gesture where sending the game to the background means nothing
// (a browser page): it closes what is open on top, as that panel's own close
// button does, and at the bare level screen it is left to the page.
#pragma once

namespace eng {
class Engine;
}

namespace crumble {

enum class BackGesture {
  Closed,   ///< the topmost panel (or ad) was closed
  Held,     ///< something is open that cannot be closed yet (an ad counting down)
  Nothing,  ///< nothing is open: the gesture is the page's (the browser goes back)
};

/// Answers one back gesture. Panels are closed through their close
/// buttons, so a gesture does what a tap on that button does. `what`, when
/// given, names the panel it closed or held ("the settings"), else null.
BackGesture AnswerBackGesture(eng::Engine& engine, const char** what = nullptr);
/// The panel a back gesture would close now ("the result panel"), or null
/// when none is open (ads aside).
const char* TopmostPanel(eng::Engine& engine);

}  // namespace crumble
