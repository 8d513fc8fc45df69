// The audio service: the music source, a pool of positioned one-shot sound
// objects that only grows, cool-downs for block knocks and glass, and the
// sound on/off setting kept in "Audio.dat".
#pragma once

#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/single_instance.h"
#include "engine/scene/component.h"

namespace crumble {

class AudioObject : public eng::Behaviour<AudioObject> {
 public:
  eng::Ref<eng::AudioSource> mAudioSource;
  bool mIsInUse = false;
  float mCurrentTime = 0.0f;

 protected:
  void update() override;
};

class AudioManager : public eng::Behaviour<AudioManager>, public eng::SingleInstance<AudioManager> {
 public:
  std::vector<eng::Ref<AudioObject>> mAudioList;
  bool mIsAudioOn = true;
  eng::Ref<eng::AudioSource> mBGMAudio;
  float mCollisionAudioCD = 0.1f;
  float mLastCollisionAudioTime = 0.0f;
  float mGlassBreakAudioCD = 0.1f;
  float mLastGlassBreakAudioTime = 0.0f;

  void SetAudioOn(bool is_on);
  void PlayAudio(eng::AudioClipRef audioClip, eng::Vec3 position, float delayTime);
  void PlayBGM(eng::AudioClipRef clip);
  void StopPlayBGM();
  void PlayCubeCollisionAudio(eng::AudioClipRef audioClip, eng::Vec3 position, float delayTime);
  void PlayGlassBreakAudio(eng::AudioClipRef audioClip, eng::Vec3 position, float delayTime);

 protected:
  void awake() override;
  void start() override;
};

}  // namespace crumble
