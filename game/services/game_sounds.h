// The game's sound content: the synthesized clips, held by one service that
// also starts the music loop, and the small components that play them
// through the audio service's cool-downs (block knocks, breaking glass).
#pragma once

#include <future>
#include <memory>

#include "engine/core/single_instance.h"
#include "engine/scene/component.h"
#include "game/services/sound_bank.h"

namespace crumble {

/// The clips are made off the main thread once the game has an audio output
/// that is heard (never headless); until they are ready no sound plays, and
/// the music starts when they are.
class GameSounds : public eng::Behaviour<GameSounds>, public eng::SingleInstance<GameSounds> {
 public:
  /// The clips; set by hand (a test), or made when first needed.
  std::shared_ptr<const SoundBank> mBank;
  bool mPlayMusic = true;

  /// The bank of the running game, or nullptr.
  static const SoundBank* Bank();
  /// Plays a sound of the screen (a chime, a click) where the listener is,
  /// through the audio service, for `seconds` at most.
  static void PlayUi(eng::AudioClipRef SoundBank::*clip, float seconds);

 protected:
  void update() override;

 private:
  std::shared_future<std::shared_ptr<const SoundBank>> mMaking;
  bool mMusicStarted = false;
};

/// A block knocks when something hits it hard enough.
class KnockSound : public eng::Behaviour<KnockSound> {
 public:
  float mMinSpeed = 1.2f;  ///< m/s of the contact's relative speed
  void onCollisionEnter(const eng::Collision& collision) override;
};

/// A glass pane rings when a ball breaks it.
class GlassBreakSound : public eng::Behaviour<GlassBreakSound> {
 public:
  void onCollisionEnter(const eng::Collision& collision) override;
};

}  // namespace crumble
