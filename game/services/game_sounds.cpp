/*
 * Makes the sound bank once, starts the music from it, and plays its clips on collisions or on
 * request. GameSounds::update() drives the making and the music; PlayUi() and the collision
 * components read the finished bank and go through AudioManager. Without a bank or an AudioManager
 * they stay silent.
 */
#include "game/services/game_sounds.h"

#include "engine/audio/audio.h"
#include "engine/core/threads.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_types.h"
#include "engine/scene/engine.h"
#include "engine/scene/object.h"
#include "game/services/audio_manager.h"

namespace crumble {

const SoundBank* GameSounds::Bank() {
  const GameSounds* s = mInstance;
  return s ? s->mBank.get() : nullptr;
}

void GameSounds::PlayUi(eng::AudioClipRef SoundBank::*clip, float seconds) {
  const GameSounds* s = mInstance;
  AudioManager* audio = AudioManager::mInstance;
  if (!s || !s->mBank || !audio) return;
  eng::Engine& engine = s->engine();
  const eng::AudioListener* ear = eng::AudioListener::find(engine);
  // `clip` names a member of the bank, so callers choose a sound without holding a bank. With no
  // listener the sound is placed at the origin.
  audio->PlayAudio(s->mBank.get()->*clip, ear ? ear->transform().position() : eng::Vec3(0.0f),
                   seconds);
}

void GameSounds::update() {
  if (!mBank) {
    if (!mMaking.valid()) {
      if (!eng::AudioSystem::of(engine()).backend().audible()) return;
      auto make = [] {
        return std::shared_ptr<const SoundBank>(new SoundBank(SoundBank::Synthesize()));
      };
      if constexpr (eng::kHasThreads) {
        // The last owner of a std::async future waits for its task, so destroying this service
        // while the clips are being made blocks until they are done.
        mMaking = std::async(std::launch::async, make).share();
      } else {
        mBank = make();
      }
    }
    // A zero wait only asks, so the frame goes on while the clips are still being made.
    if (mMaking.valid() && mMaking.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      mBank = mMaking.get();
    if (!mBank) return;
  }
  if (mPlayMusic && !mMusicStarted) {
    // Without this flag PlayBGM() would restart the music each frame.
    mMusicStarted = true;
    if (AudioManager* audio = AudioManager::mInstance) audio->PlayBGM(mBank->music);
  }
}

void KnockSound::onCollisionEnter(const eng::Collision& collision) {
  // At the default 1.2, a contact of 1.0 is silent and one of 1.5 is passed on.
  if (glm::length(collision.relativeVelocity) < mMinSpeed) return;
  const SoundBank* bank = GameSounds::Bank();
  if (AudioManager* audio = AudioManager::mInstance; audio && bank)
    audio->PlayCubeCollisionAudio(bank->knock, transform().position(), 0.2f);
}

void GlassBreakSound::onCollisionEnter(const eng::Collision& collision) {
  if (!collision.collider || collision.collider->object().tag != "Bullet") return;
  const SoundBank* bank = GameSounds::Bank();
  if (AudioManager* audio = AudioManager::mInstance; audio && bank)
    audio->PlayGlassBreakAudio(bank->glass, transform().position(), 0.6f);
}

}  // namespace crumble
