// The SDL2 audio backend: mixes the playing sources on SDL's audio thread
// (mono clips, positioned sources panned by where they sit in the listener's view).
#pragma once

#include <memory>

#include "engine/audio/audio.h"

namespace eng {

/// Opens the default audio device; returns nullptr (and logs) when there is none.
std::unique_ptr<AudioBackend> makeSdlAudioBackend(Engine& engine);

}  // namespace eng
