// Tweens of UI widgets, made with the tweening library.
#pragma once

#include "engine/tween/tween.h"

namespace eng {

class Image;

/// Tweens an image's fill amount (0..1) to `end` over `duration` seconds;
/// stops by itself if the image is destroyed.
Tween& fillTween(TweenManager& tweens, Image& image, float end, float duration);

}  // namespace eng
