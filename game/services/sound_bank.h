// The game's sounds, synthesized at start: a wooden knock, breaking glass,
// the cannon shot, a star chime, the chest opening, a button click and a
// short calm music loop. Quiet and short by design.
#pragma once

#include <string>

#include "engine/audio/audio.h"

namespace crumble {

struct SoundBank {
  eng::AudioClipRef knock, glass, shot, chime, chest, click, music;
  /// Makes every clip (deterministic: the same samples every run).
  static SoundBank Synthesize(int sampleRate = 22050);
};

}  // namespace crumble
