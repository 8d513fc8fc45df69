/*
 * Plays positioned sounds from a pool and music from a separate source, and keeps the sound
 * setting in the save data. PlayAudio() takes a resting AudioObject, or copies the first one when
 * none is free, and starts it with a time limit; the object's own update() counts that down and
 * puts it back to rest. The collision and glass methods reach PlayAudio() through a cool-down.
 * DataManager has to exist before start() for the setting to be loaded.
 */
#include "game/services/audio_manager.h"

#include <algorithm>
#include <cctype>

#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "game/save/config_manager.h"
#include "game/save/data_manager.h"

namespace crumble {

namespace {
constexpr const char* kAudioFile = "Audio.dat";

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

void AudioObject::update() {
  if (!mIsInUse) return;
  mCurrentTime -= static_cast<float>(engine().time().deltaTime);
  // The time is how long the sound may last: 0.2 s at 0.06 s a frame leaves 0.14, 0.08, 0.02, then
  // -0.04, so the fourth update stops it.
  if (mCurrentTime > 0.0f) return;
  mIsInUse = false;
  if (eng::AudioSource* s = mAudioSource.get()) s->stop();
  object().setActive(false);
}

void AudioManager::awake() {
  engine().dontDestroyOnLoad(&object());
}

void AudioManager::start() {
  DataManager* data = DataManager::mInstance;
  if (!data) {
    eng::Log::error("AudioManager: there is no DataManager; sound stays on and is not saved");
    return;
  }
  LoadArchiveWithRecovery(*data, "Audio", kAudioFile, [data] {
    data->AddData("Audio.AudioOn", "True", "");
    data->SaveDataItem("Audio", kAudioFile);
  });
  const auto* item = data->getDataItemDeep("Audio.AudioOn");
  // Lower case, because SetAudioOn() stores "True" and "False".
  const std::string value = item ? lower(item->mValue) : "";
  if (value == "true" || value == "false") {
    mIsAudioOn = value == "true";
  } else {
    eng::Log::warning("Audio.AudioOn holds \"" + (item ? item->mValue : std::string("nothing")) +
                      "\", not true or false; sound stays on");
    mIsAudioOn = true;
  }
}

void AudioManager::SetAudioOn(bool is_on) {
  // Only PlayAudio() reads this flag, so sounds already playing run out their time and the music
  // source is untouched.
  mIsAudioOn = is_on;
  if (DataManager* data = DataManager::mInstance) {
    data->AddData("Audio.AudioOn", is_on ? "True" : "False", "");
    data->SaveDataItem("Audio", kAudioFile);
  }
}

void AudioManager::PlayAudio(eng::AudioClipRef audioClip, eng::Vec3 position, float delayTime) {
  if (!mIsAudioOn) return;
  AudioObject* entry = nullptr;
  for (const auto& ref : mAudioList)
    if (AudioObject* a = ref.get(); a && !a->mIsInUse) {
      entry = a;
      break;
    }
  if (!entry) {
    AudioObject* first = mAudioList.empty() ? nullptr : mAudioList.front().get();
    if (!first) {
      eng::Log::error("AudioManager: the sound pool has no first entry to copy");
      return;
    }
    // Getting here means the first entry is in use, so the copy is put to rest before it joins the
    // pool.
    eng::Object* copy = engine().instantiate(first->object(), &object());
    entry = copy->getComponent<AudioObject>();
    entry->mIsInUse = false;
    copy->setActive(false);
    mAudioList.emplace_back(entry);
  }
  entry->mIsInUse = true;
  eng::AudioSource* source = entry->mAudioSource.get();
  if (source) source->clip = std::move(audioClip);
  entry->transform().setPosition(position);
  entry->mCurrentTime = delayTime;
  entry->object().setActive(true);
  if (source) source->play();
}

void AudioManager::PlayBGM(eng::AudioClipRef clip) {
  eng::AudioSource* bgm = mBGMAudio.get();
  if (!bgm) return;
  bgm->stop();
  bgm->clip = std::move(clip);
  bgm->play();
}

void AudioManager::StopPlayBGM() {
  if (eng::AudioSource* bgm = mBGMAudio.get()) bgm->stop();
}

void AudioManager::PlayCubeCollisionAudio(eng::AudioClipRef audioClip, eng::Vec3 position,
                                          float delayTime) {
  const float now = static_cast<float>(engine().time().time);
  // With 0.1 s, a knock at 5.00 plays, one at 5.05 is dropped and one at 5.12 plays. The time is
  // noted before PlayAudio(), so a knock muted by the setting starts the cool-down as well.
  if (now - mLastCollisionAudioTime < mCollisionAudioCD) return;
  mLastCollisionAudioTime = now;
  PlayAudio(std::move(audioClip), position, delayTime);
}

void AudioManager::PlayGlassBreakAudio(eng::AudioClipRef audioClip, eng::Vec3 position,
                                       float delayTime) {
  const float now = static_cast<float>(engine().time().time);
  // Glass has its own time stamp, so a knock just before does not silence it.
  if (now - mLastGlassBreakAudioTime < mGlassBreakAudioCD) return;
  mLastGlassBreakAudioTime = now;
  PlayAudio(std::move(audioClip), position, delayTime);
}

}  // namespace crumble
