/*
 * Mixes sound in software: play() copies a source's clip and settings into a voice, and SDL's
 * audio thread calls callback(), which has mix() add the voices into one stereo float buffer. On
 * the main thread, update() brings volume and pan up to date and removes finished voices. One
 * mutex guards the voice list and the master volume between the two threads. The backend must
 * exist before the device, which holds its address, and open() starts the sound last.
 */
#include "engine/platform/sdl/sdl_audio.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <SDL.h>

#include "engine/core/log.h"
#include "engine/scene/engine.h"

namespace eng {

namespace {

class SdlAudioBackend : public AudioBackend {
 public:
  explicit SdlAudioBackend(Engine& engine) : engine_(engine) {}
  // Closing the device waits for a running callback to end, so mix() cannot touch the voices while
  // they are destroyed.
  ~SdlAudioBackend() override {
    if (device_) SDL_CloseAudioDevice(device_);
  }
  // SDL opens a device paused, so the rate is in place before the first callback divides by it.
  void open(SDL_AudioDeviceID device, int rate) {
    device_ = device;
    rate_ = rate;
    SDL_PauseAudioDevice(device_, 0);
  }

  // `len` counts bytes, and a stereo frame is two 4-byte floats: 8192 bytes are 1024 frames.
  static void callback(void* self, Uint8* stream, int len) {
    static_cast<SdlAudioBackend*>(self)->mix(reinterpret_cast<float*>(stream), len / 8);
  }

  // Pitch and loop stay as they were at this call, since update() refreshes only volume and pan. A
  // second play() of the same source adds another voice beside the first.
  void play(AudioSource& source) override {
    if (!source.clip) return;
    std::lock_guard lock(mutex_);
    voices_.push_back({Ref<Component>(&source), source.clip, 0.0, source.volume, source.pitch,
                       source.loop, 0.5f});
  }
  void stop(AudioSource& source) override {
    std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& v) { return v.owner.get() == &source; });
  }
  bool isPlaying(const AudioSource& source) const override {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return v.owner.get() == &source; });
  }
  void update(double) override {
    // Main thread: refresh volumes and pans from the sources, drop voices whose source is gone.
    AudioListener* listener = AudioListener::find(engine_);
    std::lock_guard lock(mutex_);
    master_ = AudioSystem::of(engine_).volume;
    for (Voice& v : voices_) {
      auto* s = static_cast<AudioSource*>(v.owner.get());
      if (!s) {
        v.done = true;
        continue;
      }
      v.volume = s->volume;
      v.pan = 0.5f;
      if (s->spatialBlend > 0.0f && listener) {
        // The offset is turned into the listener's own axes, so x is how far to its right the
        // source sits. A source 3 right and 4 ahead has length 5 and side 0.6: pan 0.8 at full
        // blend, 0.65 at half. The minimum length of 1 avoids dividing by zero and keeps very near
        // sources close to the centre.
        const Vec3 local = glm::inverse(listener->transform().rotation()) *
                           (s->transform().position() - listener->transform().position());
        const float side = std::clamp(local.x / std::max(1.0f, glm::length(local)), -1.0f, 1.0f);
        v.pan = 0.5f + 0.5f * side * s->spatialBlend;
      }
    }
    // mix() only marks a voice as done; it is erased here, and until then isPlaying() still counts
    // it.
    std::erase_if(voices_, [](const Voice& v) { return v.done; });
  }

 private:
  struct Voice {
    Ref<Component> owner;  // read on the main thread only
    AudioClipRef clip;
    double position;
    float volume, pitch;
    bool loop;
    float pan;
    bool done = false;
  };

  void mix(float* out, int frames) {
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
      if (v.done) continue;
      const auto& s = v.clip->samples;
      // Clip samples to advance per output frame: a 22050 Hz clip on a 44100 Hz device at pitch 1
      // steps by 0.5, so each sample is heard twice.
      const double step = static_cast<double>(v.clip->sampleRate) / rate_ * v.pitch;
      const float gain = v.volume * master_;
      for (int i = 0; i < frames; ++i) {
        auto at = static_cast<size_t>(v.position);
        if (at >= s.size()) {
          // An empty clip ends even when it loops, as there is no sample 0 to go back to.
          if (!v.loop || s.empty()) {
            v.done = true;
            break;
          }
          v.position = 0.0;
          at = 0;
        }
        const float x = s[at] * gain;
        // The factors 2 and 0.5 cancel out: a centred voice puts half its level in each channel,
        // and pan 1 puts all of it in the right one.
        out[i * 2] += x * (1.0f - v.pan) * 2.0f * 0.5f;
        out[i * 2 + 1] += x * v.pan * 2.0f * 0.5f;
        v.position += step;
      }
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  }

  Engine& engine_;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;
  float master_ = 1.0f;
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
};

}  // namespace

std::unique_ptr<AudioBackend> makeSdlAudioBackend(Engine& engine) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::warning(std::string("no audio device: ") + SDL_GetError());
    return nullptr;
  }
  // The callback needs the backend's address, so the backend comes first.
  auto backend = std::make_unique<SdlAudioBackend>(engine);
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudioBackend::callback;
  want.userdata = backend.get();
  // Allowing no changes (the last 0) makes SDL convert for the hardware, so mix() can count on two
  // float channels.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    Log::warning(std::string("no audio device: ") + SDL_GetError());
    return nullptr;
  }
  backend->open(device, have.freq);
  return backend;
}

}  // namespace eng
