/*
 * Plays tweens, which carry a value to its end over time, and sequences, which play tweens and
 * callbacks at set times. An engine hook runs a pass over the normal tweens after each update,
 * while manual ones wait for stepManual. Within a tween, seek sets the time and handles start and
 * completion, render turns the time into looped and eased progress, and applyProgress writes the
 * value; a sequence's render seeks its steps instead. Inactive tweens and those taken into a
 * sequence leave the manager's list when the outermost pass ends.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/scene/engine.h"
#include "engine/scene/transform.h"

namespace eng {

namespace {
// Float step lengths and summed frame times differ in the last bits; 10 us
// of slack keeps a step from slipping to the next frame.
constexpr double kEpsilon = 1e-5;
}  // namespace

// ---------------------------------------------------------------- Tween

double Tween::totalDuration() const {
  // A negative loop count means endless.
  if (loops_ < 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(duration_) * loops_;
}

void Tween::kill(bool complete) {
  if (!active_) return;
  // Completing goes through seek, so the end value is written and the update and completion
  // callbacks run. This holds for an endless tween too: its infinite time counts as the end and
  // gives the end of a forward loop. A plain kill leaves the value where it is.
  if (complete) {
    seek(totalDuration());
    return;
  }
  active_ = false;
}

void Tween::render(double t) {
  float progress = 1.0f;
  bool backwards = false;
  if (duration_ > 0.0) {
    // Splits the time into a loop number and the time within that loop. With a duration of 2 and
    // Yoyo, t = 3.5 gives loop 1 and 1.5 seconds, so progress 0.75, flipped to 0.25 because odd
    // loops run backwards.
    const double loop = std::floor(t / duration_);
    double local = t - loop * duration_;
    const bool atEnd = t >= totalDuration() - kEpsilon;
    // At the exact end the division would already give the start of the next loop, and the value
    // would jump back. The time is pinned to the end of the last loop instead; an even number of
    // Yoyo loops therefore finishes at the start value.
    if (atEnd) {
      local = duration_;
      backwards = loopType_ == LoopType::Yoyo && loops_ > 0 && loops_ % 2 == 0;
    } else {
      backwards = loopType_ == LoopType::Yoyo && static_cast<long>(loop) % 2 == 1;
    }
    progress = static_cast<float>(local / duration_);
  }
  // Flipped before easing, so the way back retraces the same curve.
  if (backwards) progress = 1.0f - progress;
  applyProgress(evaluateEase(ease_, progress));
}

bool Tween::seek(double t) {
  if (!active_) return true;
  // Checked before anything reads or writes the target, so a tween whose target has gone ends
  // without running its callbacks.
  if (!targetAlive()) {
    active_ = false;
    return true;
  }
  // The start is set up on the first seek, not on creation, so a tween placed late in a sequence
  // begins from the value its target has by then.
  if (!started_) {
    started_ = true;
    startUp();
  }
  const double total = totalDuration();
  elapsed_ = std::max(0.0, t);
  if (elapsed_ >= total - kEpsilon) {
    elapsed_ = total;
    render(total);
    if (!active_) return true;  // a step of a sequence killed it
    if (onUpdate_) onUpdate_();
    complete_ = true;
    // Made inactive before the callback, so a kill from inside onComplete_ returns at once and
    // completion cannot run twice.
    active_ = false;
    if (onComplete_) onComplete_();
    return true;
  }
  render(elapsed_);
  if (active_ && onUpdate_) onUpdate_();
  // The update callback, or a step of a sequence, may have killed the tween, so the flag is read
  // again here.
  return !active_;
}

void IntTween::applyProgress(float eased) {
  // Rounds to the nearest integer, where a bare cast would cut towards zero: from 0 to 10 at 0.26
  // gives 3, not 2.
  set_(static_cast<int>(
      std::lround(static_cast<float>(start_) + static_cast<float>(end_ - start_) * eased)));
}

JumpTween::JumpTween(Transform& target, Vec3 end, float power, int jumps, float duration)
    : Tween(duration), transform_(&target), end_(end), power_(power), jumps_(std::max(1, jumps)) {
  setTarget(&target);
}

void JumpTween::startUp() {
  start_ = transform_->position();
}

void JumpTween::applyProgress(float eased) {
  Vec3 p = start_ + (end_ - start_) * eased;
  const float along = eased * static_cast<float>(jumps_);
  // The position within the current hop. 4u(1 - u) is 0 at both ends and 1 in the middle, so with
  // two jumps an eased value of 0.25 gives u = 0.5 and adds the full power to the height.
  float u = along - std::floor(along);
  // Eases such as OutBack go past 1 before they finish; without this the overshoot would start
  // another hop.
  if (eased >= 1.0f) u = 0.0f;
  p.y += power_ * 4.0f * u * (1.0f - u);
  transform_->setPosition(p);
}

// ---------------------------------------------------------------- Sequence

Sequence& Sequence::append(Tween& tween) {
  // The tween must already be owned by a shared pointer, as those made by the manager are. The
  // step then shares ownership, which keeps the tween alive once the manager drops it, and the
  // flag stops the manager from advancing it as well.
  auto shared = tween.shared_from_this();
  shared->inSequence_ = true;
  steps_.push_back({duration_, shared, nullptr});
  // An endless tween adds no time, so whatever is appended next starts together with it.
  duration_ += std::isfinite(tween.totalDuration()) ? tween.totalDuration() : 0.0;
  return *this;
}

Sequence& Sequence::appendInterval(float seconds) {
  duration_ += std::max(0.0, static_cast<double>(seconds));
  return *this;
}

Sequence& Sequence::appendCallback(std::function<void()> fn) {
  steps_.push_back({duration_, nullptr, std::move(fn)});
  return *this;
}

Sequence& Sequence::insertCallback(float atSeconds, std::function<void()> fn) {
  const double at = std::max(0.0, static_cast<double>(atSeconds));
  // Finds the place after steps with the same time, so the list stays in time order and callbacks
  // inserted for one moment run in the order they were added.
  auto pos = std::upper_bound(steps_.begin(), steps_.end(), at,
                              [](double v, const Step& s) { return v < s.at; });
  steps_.insert(pos, {at, nullptr, std::move(fn)});
  duration_ = std::max(duration_, at);
  return *this;
}

void Sequence::render(double t) {
  // Steps are kept in time order; a callback may append steps or kill us.
  for (size_t i = 0; i < steps_.size() && active_; ++i) {
    if (steps_[i].done || steps_[i].at > t + kEpsilon) continue;
    if (steps_[i].callback) {
      // Marked before the call, so a seek of this sequence from inside the callback does not run
      // it again. The function is copied because appending steps may move the vector's storage
      // while it runs.
      steps_[i].done = true;
      auto fn = steps_[i].callback;
      fn();
    } else if (steps_[i].tween) {
      auto tween = steps_[i].tween;
      // The tween gets time counted from its own start: at t = 3 a step placed at 2 is sought to
      // 1. A step that has finished or was killed returns true and is skipped from then on.
      if (tween->seek(t - steps_[i].at)) steps_[i].done = true;
    }
  }
}

// ---------------------------------------------------------------- TweenManager

TweenManager::TweenManager(Engine& engine)
    : engine_(engine),
      hookId_(
          engine.addHook(FramePhase::AfterUpdate, [this] { update(engine_.time().deltaTime); })) {}

TweenManager::~TweenManager() {
  // The hook captures this manager, so it must not outlive it.
  engine_.removeHook(hookId_);
}

TweenManager& TweenManager::of(Engine& engine) {
  return engine.service<TweenManager>();
}

ValueTween<float>& TweenManager::to(std::function<float()> get, std::function<void(float)> set,
                                    float end, float duration) {
  return add(std::make_shared<ValueTween<float>>(std::move(get), std::move(set), end, duration));
}

IntTween& TweenManager::toInt(std::function<int()> get, std::function<void(int)> set, int end,
                              float duration) {
  return add(std::make_shared<IntTween>(std::move(get), std::move(set), end, duration));
}

ValueTween<Vec3>& TweenManager::toVec3(std::function<Vec3()> get, std::function<void(Vec3)> set,
                                       Vec3 end, float duration) {
  return add(std::make_shared<ValueTween<Vec3>>(std::move(get), std::move(set), end, duration));
}

Tween& TweenManager::move(Transform& target, Vec3 end, float duration) {
  Transform* t = &target;
  // The lambdas hold a bare pointer; setting the target lets seek end the tween before they touch
  // a transform that has gone.
  return toVec3([t] { return t->position(); }, [t](Vec3 v) { t->setPosition(v); }, end, duration)
      .setTarget(t);
}

Tween& TweenManager::localMove(Transform& target, Vec3 end, float duration) {
  Transform* t = &target;
  return toVec3([t] { return t->localPosition(); }, [t](Vec3 v) { t->setLocalPosition(v); }, end,
                duration)
      .setTarget(t);
}

Tween& TweenManager::jump(Transform& target, Vec3 end, float power, int jumps, float duration) {
  return add(std::make_shared<JumpTween>(target, end, power, jumps, duration));
}

Tween& TweenManager::scale(Transform& target, Vec3 end, float duration) {
  Transform* t = &target;
  return toVec3([t] { return t->localScale(); }, [t](Vec3 v) { t->setLocalScale(v); }, end,
                duration)
      .setTarget(t);
}

Tween& TweenManager::localRotate(Transform& target, Vec3 endDegrees, float duration) {
  Transform* t = &target;
  // Works on Euler angles, not on the quaternion. The start is derived from the current rotation,
  // so its angles may differ from those last set even though they describe the same turn.
  return toVec3([t] { return t->localEulerAngles(); }, [t](Vec3 v) { t->setLocalEulerAngles(v); },
                endDegrees, duration)
      .setTarget(t);
}

Sequence& TweenManager::sequence() {
  return add(std::make_shared<Sequence>());
}

int TweenManager::kill(const std::string& id, bool complete) {
  int n = 0;
  // Both lists are searched, as tweens made during a pass wait in added_. Members of a sequence
  // are left out; only the sequence itself answers to its id.
  for (auto* list : {&tweens_, &added_})
    for (auto& t : *list)
      if (t->active_ && !t->inSequence_ && t->id_ == id) {
        t->kill(complete);
        ++n;
      }
  return n;
}

int TweenManager::countWithId(const std::string& id) const {
  int n = 0;
  for (const auto* list : {&tweens_, &added_})
    for (const auto& t : *list) n += t->active_ && !t->inSequence_ && t->id_ == id;
  return n;
}

int TweenManager::activeCount() const {
  int n = 0;
  for (const auto* list : {&tweens_, &added_})
    for (const auto& t : *list) n += t->active_ && !t->inSequence_;
  return n;
}

void TweenManager::update(double seconds) {
  run(UpdateType::Normal, seconds);
}

void TweenManager::stepManual(double seconds) {
  run(UpdateType::Manual, seconds);
}

void TweenManager::run(UpdateType type, double seconds) {
  // A callback may call stepManual during a pass. The inner pass then only advances tweens and
  // leaves merging and erasing to the outer one, which is still walking the list by index.
  const bool outer = !updating_;
  updating_ = true;
  const size_t n = tweens_.size();
  for (size_t i = 0; i < n; ++i) {
    Tween& t = *tweens_[i];
    if (!t.active_ || t.inSequence_ || t.update_ != type) continue;
    if (type == UpdateType::Normal && t.fresh_) {
      t.fresh_ = false;
      // A new normal tween spends its first pass at time 0, so the time of the frame it was made
      // in is not counted. A manual one uses its first step in full.
      t.seek(0.0);
    } else {
      t.fresh_ = false;
      t.advance(seconds);
    }
  }
  if (!outer) return;
  // Tweens made by callbacks during this pass start in it, from time 0
  // (normal ones only: manual ones wait for their first step).
  for (int guard = 0; guard < 64 && !added_.empty(); ++guard) {
    std::vector<std::shared_ptr<Tween>> fresh;
    // Seeking these may create still more tweens, so the list is taken out first and the loop goes
    // round again. It stops after 64 rounds, so callbacks that keep making tweens cannot hold up
    // the frame for ever.
    fresh.swap(added_);
    for (auto& t : fresh) {
      tweens_.push_back(t);
      if (type == UpdateType::Normal && t->active_ && !t->inSequence_ &&
          t->update_ == UpdateType::Normal && t->fresh_) {
        t->fresh_ = false;
        t->seek(0.0);
      }
    }
  }
  updating_ = false;
  // What the rounds above left over is kept, still fresh, and starts in a later pass.
  for (auto& t : added_) tweens_.push_back(std::move(t));
  added_.clear();
  // Erasing waits until here so that no index shifts and no tween is freed while a pass is using
  // it.
  std::erase_if(tweens_,
                [](const std::shared_ptr<Tween>& t) { return !t->active_ || t->inSequence_; });
}

}  // namespace eng
