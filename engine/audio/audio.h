// Audio: clips (samples made by content or read from WAV files), sources
// that play them, a listener, and the backend seam: the desktop app plugs in
// SDL2 audio; tests and headless runs use the silent backend, which still
// tracks what plays and for how long.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace eng {

struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<float> samples;  ///< mono, -1..1
  float length() const {
    return sampleRate > 0 ? static_cast<float>(samples.size()) / static_cast<float>(sampleRate)
                          : 0.0f;
  }
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

/// Reads a 16-bit PCM WAV file (mono or stereo, mixed to mono); nullopt with a log line on failure.
std::optional<AudioClip> loadWav(const std::filesystem::path& file);
/// Writes a clip as a 16-bit mono WAV file; returns an empty text or the failure.
std::string saveWav(const AudioClip& clip, const std::filesystem::path& file);

class AudioSource;

/// What plays the sounds. Called on the main thread.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void play(AudioSource& source) = 0;
  virtual void stop(AudioSource& source) = 0;
  /// True while the source is audible.
  virtual bool isPlaying(const AudioSource& source) const = 0;
  /// Once per frame with the real (unscaled) frame time.
  virtual void update(double seconds) = 0;
  /// False when nothing is heard (sounds need not be made).
  virtual bool audible() const { return true; }
};

/// Plays nothing, but keeps time: a source plays for its clip's length (for ever when looping).
class SilentAudioBackend : public AudioBackend {
 public:
  void play(AudioSource& source) override;
  void stop(AudioSource& source) override;
  bool isPlaying(const AudioSource& source) const override;
  void update(double seconds) override;
  bool audible() const override { return false; }
  /// Every play call so far, by clip name (for tests).
  const std::vector<std::string>& played() const { return played_; }

 private:
  struct Voice {
    Ref<Component> source;
    double left;  ///< seconds until a non-looping voice ends
    bool looping;
  };
  std::vector<Voice> voices_;
  std::vector<std::string> played_;
};

class AudioSystem {
 public:
  explicit AudioSystem(Engine& engine);
  ~AudioSystem();
  static AudioSystem& of(Engine& engine);
  AudioBackend& backend() { return *backend_; }
  /// Replaces the backend (the app does this once at start).
  void setBackend(std::unique_ptr<AudioBackend> backend);
  /// Master volume 0..1.
  float volume = 1.0f;

 private:
  Engine& engine_;
  int hookId_;
  std::unique_ptr<AudioBackend> backend_;
};

class AudioSource : public Behaviour<AudioSource> {
 public:
  AudioClipRef clip;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  bool playOnAwake = false;
  /// 0: plain stereo; 1: placed in the world (panned by the listener's view).
  float spatialBlend = 0.0f;

  void play();
  void stop();
  /// Plays a clip once on this source without replacing its clip.
  void playOneShot(AudioClipRef oneShot, float volumeScale = 1.0f);
  bool isPlaying() const;

 protected:
  void start() override {
    if (playOnAwake) play();
  }
  void onDisable() override { stop(); }
};

class AudioListener : public Behaviour<AudioListener> {
 public:
  static AudioListener* find(Engine& engine);
};

}  // namespace eng
