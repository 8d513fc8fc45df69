// A short message to the player over everything but an ad: a dark strip
// near the top of the screen with a line of text, gone after a few seconds.
// The game says there what it cannot do for the player (no video came, the
// progress cannot be saved). It lives with the services, so it is there
// from the first frame to the last.
#pragma once

#include <string>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"

namespace eng {
class Engine;
}

namespace crumble {

/// Besides what it is told, it watches the saves: when progress stops being
/// saved it says so (where, and why) once, and when saves work again it says
/// that too.
class Notice : public eng::Behaviour<Notice>, public eng::SingleInstance<Notice> {
 public:
  eng::Ref<eng::Object> mStrip;
  eng::Ref<eng::Text> mText;

  /// Shows `text` for `seconds` of real time (an ad slowing the game does not keep it up).
  void Show(const std::string& text, float seconds = 3.0f);
  /// Through the single instance; nothing without one (tests without a HUD).
  static void Say(const std::string& text, float seconds = 3.0f);
  /// What is on screen now, as it was told (empty when nothing is).
  std::string Shown() const;

 protected:
  void update() override;

 private:
  double mHideAt = 0.0;
  std::string mMessage;      ///< the text shown, before it was broken into lines
  std::string mSaveTrouble;  ///< the trouble last told
  double mNextSaveCheck = 0.0;
};

/// What the player reads when a rewarded video was asked for and none came.
inline constexpr const char* kNoVideoNotice = "No video right now. Try again in a moment.";

/// The notice's canvas, kept across scene loads.
Notice* BuildNotice(eng::Engine& engine);

}  // namespace crumble
