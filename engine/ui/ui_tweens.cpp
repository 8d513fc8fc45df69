/*
 * Tweens an image's fill through callbacks that hold its raw pointer, with the image as tween
 * target.
 */
#include "engine/ui/ui_tweens.h"

#include "engine/ui/widgets.h"

namespace eng {

Tween& fillTween(TweenManager& tweens, Image& image, float end, float duration) {
  Image* i = &image;
  return tweens
      .to([i] { return i->fillAmount; }, [i](float v) { i->fillAmount = v; }, end, duration)
      .setTarget(i);
}

}  // namespace eng
