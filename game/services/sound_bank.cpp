#include "game/services/sound_bank.h"

#include <cmath>
#include <random>

namespace crumble {

namespace {
constexpr float kTau = 6.2831853f;

eng::AudioClipRef make(const std::string& name, int rate, float seconds, auto&& sample) {
  auto clip = std::make_shared<eng::AudioClip>();
  clip->name = name;
  clip->sampleRate = rate;
  const int n = static_cast<int>(seconds * static_cast<float>(rate));
  clip->samples.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    clip->samples[static_cast<size_t>(i)] =
        sample(static_cast<float>(i) / static_cast<float>(rate));
  return clip;
}
}  // namespace

SoundBank SoundBank::Synthesize(int rate) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  SoundBank b;
  // Knock: a low thump with a little filtered noise, 0.12 s.
  float lp = 0.0f;
  b.knock = make("knock", rate, 0.12f, [&](float t) {
    lp += 0.15f * (noise(rng) - lp);
    const float env = std::exp(-t * 45.0f);
    return 0.35f * env * (std::sin(kTau * 140.0f * t * (1.0f - t)) + 0.6f * lp);
  });
  // Glass: bright noisy shimmer with a few high partials, 0.5 s.
  b.glass = make("glass", rate, 0.5f, [&](float t) {
    const float env = std::exp(-t * 9.0f);
    const float ring = std::sin(kTau * 2900.0f * t) + 0.7f * std::sin(kTau * 4100.0f * t) +
                       0.5f * std::sin(kTau * 5300.0f * t);
    return 0.18f * env * (0.6f * noise(rng) + 0.4f * ring);
  });
  // Shot: a noise burst over a falling pitch, 0.35 s.
  lp = 0.0f;
  b.shot = make("shot", rate, 0.35f, [&](float t) {
    lp += 0.3f * (noise(rng) - lp);
    const float env = std::exp(-t * 14.0f);
    const float f = 220.0f * std::exp(-t * 6.0f) + 60.0f;
    return 0.4f * env * (0.6f * std::sin(kTau * f * t) + 0.7f * lp);
  });
  // Chime: two bell partials, 0.8 s.
  b.chime = make("chime", rate, 0.8f, [&](float t) {
    const float env = std::exp(-t * 5.0f);
    return 0.22f * env * (std::sin(kTau * 1318.5f * t) + 0.5f * std::sin(kTau * 2637.0f * t));
  });
  // Chest: a rising arpeggio, 0.9 s.
  b.chest = make("chest", rate, 0.9f, [&](float t) {
    const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
    const int k = std::min(3, static_cast<int>(t / 0.18f));
    const float local = t - 0.18f * static_cast<float>(k);
    return 0.2f * std::exp(-local * 6.0f) * std::sin(kTau * notes[k] * t);
  });
  // Click: a very short tick.
  b.click = make("click", rate, 0.04f, [&](float t) {
    return 0.3f * std::exp(-t * 200.0f) * std::sin(kTau * 1800.0f * t);
  });
  // Music: a calm four-chord loop of soft sine pads, 8 s, seamless at the ends.
  b.music = make("music", rate, 8.0f, [&](float t) {
    const float chords[4][3] = {{261.63f, 329.63f, 392.0f},
                                {220.0f, 261.63f, 329.63f},
                                {174.61f, 220.0f, 261.63f},
                                {196.0f, 246.94f, 293.66f}};
    const int c = static_cast<int>(t / 2.0f) % 4;
    const float local = std::fmod(t, 2.0f);
    const float env = std::min(1.0f, local * 4.0f) * std::min(1.0f, (2.0f - local) * 4.0f);
    float v = 0.0f;
    for (float f : chords[c]) v += std::sin(kTau * f * t);
    return 0.03f * env * v;  // quiet at full source volume (ads switch it between 0 and 1)
  });
  return b;
}

}  // namespace crumble
