/*
 * Converts between 16-bit PCM WAV bytes and mono float clips, and tracks which sources are
 * playing. An AudioSource looks up its engine's AudioSystem on each call and hands itself to the
 * current backend, which starts out as the silent one. A Render-phase hook passes the unscaled
 * frame time to the backend, and the silent one counts its voices down with it until they run out.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "engine/core/log.h"
#include "engine/platform/files.h"
#include "engine/scene/engine.h"

namespace eng {

// ---------------------------------------------------------------- WAV

namespace {
// memcpy needs no alignment. Nothing is bounds-checked here, so the caller must know that 4 bytes
// exist from `at`.
std::uint32_t u32(const std::string& s, size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
std::uint16_t u16(const std::string& s, size_t at) {
  std::uint16_t v;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}
}  // namespace

std::optional<AudioClip> loadWav(const std::filesystem::path& file) {
  const auto bytes = readFile(file);
  auto fail = [&](const std::string& why) {
    Log::error("audio clip " + file.string() + ": " + why);
    return std::nullopt;
  };
  if (!bytes) return fail("cannot be read");
  const std::string& s = *bytes;
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0)
    return fail("not a WAV file");
  int channels = 0, rate = 0, bits = 0;
  size_t at = 12;
  AudioClip clip;
  clip.name = file.stem().string();
  while (at + 8 <= s.size()) {
    const std::string id = s.substr(at, 4);
    const size_t len = u32(s, at + 4);
    const size_t body = at + 8;
    if (body + len > s.size()) return fail("chunk \"" + id + "\" runs past the end");
    if (id == "fmt " && len >= 16) {
      if (u16(s, body) != 1) return fail("only PCM is supported");
      channels = u16(s, body + 2);
      rate = static_cast<int>(u32(s, body + 4));
      bits = u16(s, body + 14);
    } else if (id == "data") {
      // bits is still 0 when no fmt chunk has been read yet, so data ahead of its format is
      // refused here too.
      if (bits != 16 || channels < 1) return fail("only 16-bit PCM is supported");
      // A frame holds one sample per channel: 8 bytes of stereo make 2 frames, and a trailing
      // partial frame is dropped.
      const size_t frames = len / (2 * static_cast<size_t>(channels));
      clip.samples.resize(frames);
      for (size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
          sum += static_cast<float>(static_cast<std::int16_t>(u16(
                     s, body + (f * static_cast<size_t>(channels) + static_cast<size_t>(c)) * 2))) /
                 32768.0f;
        clip.samples[f] = sum / static_cast<float>(channels);
      }
      clip.sampleRate = rate;
      return clip;
    }
    // Chunks are padded to an even size that len leaves out, so a 5-byte chunk advances by 6.
    at = body + len + (len & 1);
  }
  return fail("no data chunk");
}

std::string saveWav(const AudioClip& clip, const std::filesystem::path& file) {
  std::string out;
  auto put32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](std::uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
  const auto dataLen = static_cast<std::uint32_t>(clip.samples.size() * 2);
  out += "RIFF";
  // The RIFF size excludes its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36, so 100 samples give 236.
  put32(36 + dataLen);
  out += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(static_cast<std::uint32_t>(clip.sampleRate));
  put32(static_cast<std::uint32_t>(clip.sampleRate * 2));
  put16(2);
  put16(16);
  out += "data";
  put32(dataLen);
  // Clamping first keeps the cast within 16 bits: 2.0 is written as 32767 and -1.0 as -32767.
  for (float v : clip.samples)
    put16(static_cast<std::uint16_t>(
        static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
  return writeFileAtomically(file, out);
}

// ---------------------------------------------------------------- silent backend

void SilentAudioBackend::play(AudioSource& source) {
  // Keeps one voice per source, so playing again restarts the countdown.
  stop(source);
  // A 2-second clip at pitch 2 lasts 1 second. The 0.01 floor prevents division by zero or a
  // negative length.
  const double len = source.clip ? source.clip->length() / std::max(0.01f, source.pitch) : 0.0;
  voices_.push_back({Ref<Component>(&source), len, source.loop});
  played_.push_back(source.clip ? source.clip->name : "");
}

void SilentAudioBackend::stop(AudioSource& source) {
  std::erase_if(voices_, [&](const Voice& v) { return v.source.get() == &source; });
}

bool SilentAudioBackend::isPlaying(const AudioSource& source) const {
  return std::any_of(voices_.begin(), voices_.end(),
                     [&](const Voice& v) { return v.source.get() == &source; });
}

void SilentAudioBackend::update(double seconds) {
  for (Voice& v : voices_) v.left -= seconds;
  // Looping voices ignore `left`, even below zero, and go only through stop or when their source
  // is destroyed.
  std::erase_if(voices_, [](const Voice& v) { return !v.source || (!v.looping && v.left <= 0.0); });
}

// ---------------------------------------------------------------- system

AudioSystem::AudioSystem(Engine& engine)
    : engine_(engine),
      hookId_(engine.addHook(FramePhase::Render,
                             [this] { backend_->update(engine_.time().unscaledDeltaTime); })),
      backend_(std::make_unique<SilentAudioBackend>()) {}

AudioSystem::~AudioSystem() {
  // The hook captures `this`, so it must not outlive the system.
  engine_.removeHook(hookId_);
}

AudioSystem& AudioSystem::of(Engine& engine) {
  return engine.service<AudioSystem>();
}

void AudioSystem::setBackend(std::unique_ptr<AudioBackend> backend) {
  // Null is ignored, which keeps backend_ valid for the hook and backend() to dereference.
  if (backend) backend_ = std::move(backend);
}

// ---------------------------------------------------------------- source

void AudioSource::play() {
  if (!clip) return;
  AudioSystem::of(engine()).backend().play(*this);
}

void AudioSource::stop() {
  AudioSystem::of(engine()).backend().stop(*this);
}

void AudioSource::playOneShot(AudioClipRef oneShot, float volumeScale) {
  if (!oneShot) return;
  // A one-shot is a short-lived copy of this source with its own clip.
  AudioClipRef keep = clip;
  const float keepVolume = volume;
  const bool keepLoop = loop;
  clip = std::move(oneShot);
  volume *= volumeScale;
  loop = false;
  AudioSystem::of(engine()).backend().play(*this);
  // The silent backend copies the name, length and loop flag during play, so the source's own
  // settings can return at once.
  clip = keep;
  volume = keepVolume;
  loop = keepLoop;
}

bool AudioSource::isPlaying() const {
  return AudioSystem::of(engine()).backend().isPlaying(*this);
}

AudioListener* AudioListener::find(Engine& engine) {
  for (int i = 0; i < engine.scenes().sceneCount(); ++i)
    for (Object* r : engine.scenes().sceneAt(i)->rootObjects())
      if (auto* l = r->getComponentInChildren<AudioListener>()) return l;
  return nullptr;
}

}  // namespace eng
