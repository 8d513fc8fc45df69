/*
 * Plays keyframed states on an object and the objects its paths lead to, one state at a time. In
 * each animation phase advance lets pending triggers take transitions, then moves the clock,
 * writes the sampled tracks and fires the events it passed. Both play and transitions go through
 * enter, which resets the clock and samples at once. Event receivers may call back and switch the
 * state, so advance and fireEvents compare current_ again after firing.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "engine/scene/object.h"

namespace eng {

namespace {
Object* resolve(Object& root, const std::string& path) {
  if (path.empty()) return &root;
  Transform* t = root.transform().find(path.c_str());
  return t ? &t->object() : nullptr;
}

// Keys must be in ascending time. Outside their range the nearest end value holds; between two
// keys the value is linear: with 0 at 1 s and 10 at 3 s, t = 1.5 gives u = 0.25 and the value 2.5.
Vec4 sampleKeys(const std::vector<AnimationKey>& keys, float t) {
  if (keys.empty()) return Vec4(0.0f);
  if (t <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const float span = keys[i].time - keys[i - 1].time;
      const float u = span > 0.0f ? (t - keys[i - 1].time) / span : 1.0f;
      return keys[i - 1].value + (keys[i].value - keys[i - 1].value) * u;
    }
  }
  return keys.back().value;
}
}  // namespace

void Animator::onEnable() {
  // Enabled again (its object shown again): back to the default state with
  // no trigger pending, as the panel that shows it expects.
  if (wasStarted_) {
    triggers_.clear();
    if (!defaultState.empty()) play(defaultState);
  }
  // Animators step in the engine's animation phase, after the updates.
  Ref<Animator> self(this);
  // The hook holds a Ref, not a bare pointer, and does nothing once the animator is gone.
  hookId_ = engine().addHook(FramePhase::Animation, [self] {
    if (Animator* a = self.get()) a->advance(static_cast<float>(a->engine().time().deltaTime));
  });
}

void Animator::onDisable() {
  engine().removeHook(hookId_);
  hookId_ = 0;
}

void Animator::start() {
  // From now on onEnable restarts the default state itself. The first time that is left to this
  // method, which keeps a state that play has already set.
  wasStarted_ = true;
  if (current_.empty() && !defaultState.empty()) play(defaultState);
}

const AnimationStateDef* Animator::find(const std::string& name) const {
  for (const auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

// An unknown name leaves the current state running. normalizedTime is a fraction of the length:
// 0.5 of a 2 s state starts at 1 s.
void Animator::play(const std::string& state, int layer, float normalizedTime) {
  const AnimationStateDef* def = find(state);
  if (!def) {
    Log::warning("Animator on \"" + object().name + "\": no state \"" + state + "\"");
    return;
  }
  if (layer != 0) Log::warning("Animator: only layer 0 is animated; playing on it");
  enter(*def, std::clamp(normalizedTime, 0.0f, 1.0f) * def->length);
}

void Animator::setTrigger(const std::string& trigger) {
  triggers_.insert(trigger);
}

void Animator::resetTrigger(const std::string& trigger) {
  triggers_.erase(trigger);
}

void Animator::enter(const AnimationStateDef& state, float atSeconds) {
  current_ = state.name;
  time_ = atSeconds;
  finished_ = false;
  sample(state, time_);
  // Events at the very start fire when the state is entered.
  for (const auto& e : state.events)
    if (std::fabs(e.time - atSeconds) < 1e-6f) fireEvents(state, atSeconds - 1e-6f, atSeconds);
}

// The first transition in list order that fits both a pending trigger and the current state wins.
// Its trigger is used up even when the target state is unknown.
bool Animator::takeTransition() {
  for (const auto& tr : transitions) {
    if (!triggers_.count(tr.trigger)) continue;
    if (tr.from != "Any" && tr.from != current_) continue;
    const AnimationStateDef* to = find(tr.to);
    triggers_.erase(tr.trigger);
    if (!to) {
      Log::warning("Animator: transition to unknown state \"" + tr.to + "\"");
      return false;
    }
    enter(*to, 0.0f);
    return true;
  }
  return false;
}

void Animator::advance(float seconds) {
  // A trigger is kept until a transition from the current state takes it.
  while (takeTransition()) {
  }
  const AnimationStateDef* state = find(current_);
  // A finished state keeps its last pose until a trigger or play enters another.
  if (!state || finished_) return;
  const float from = time_;
  float to = time_ + seconds * speed;
  // A looping state of zero length must not get in here: the while below would never end.
  if (state->loop && state->length > 0.0f) {
    float start = from;
    // With length 1, a step from 0.9 to 1.2 fires the events in (0.9, 1], wraps to 0.2, then fires
    // those from 0 to 0.2.
    while (to >= state->length) {
      fireEvents(*state, start, state->length);
      if (current_ != state->name) return;
      to -= state->length;
      start = -1e-6f;  // events at time 0 fire again on the next loop
    }
    fireEvents(*state, start, to);
    if (current_ != state->name) return;
    time_ = to;
    sample(*state, time_);
    return;
  }
  to = std::min(to, state->length);
  time_ = to;
  sample(*state, time_);
  fireEvents(*state, from, to);
  if (current_ != state->name) return;  // an event played another state
  if (time_ >= state->length) {
    // Set before entering the next state, because enter clears it again.
    finished_ = true;
    if (!state->next.empty())
      if (const AnimationStateDef* next = find(state->next)) enter(*next, 0.0f);
  }
}

void Animator::fireEvents(const AnimationStateDef& state, float from, float to) {
  const std::string name = state.name;
  for (const auto& e : state.events) {
    // The window is open below and closed above, so an event at 0.1 s fires in the step that ends
    // there and not again in the one that starts there.
    if (!(e.time > from && e.time <= to)) continue;
    Object* target = resolve(object(), e.receiverPath);
    if (!target) {
      Log::warning("Animator: no receiver \"" + e.receiverPath + "\" for event " + e.function);
      continue;
    }
    for (const auto& c : target->components())
      if (auto* r = dynamic_cast<AnimationEventReceiver*>(c.get()))
        r->handleAnimationEvent(e.function);
    // A receiver switched the state: the old state's remaining events are dropped.
    if (current_ != name) return;
  }
}

void Animator::sample(const AnimationStateDef& state, float t) {
  for (const auto& track : state.tracks) {
    Object* target = resolve(object(), track.path);
    if (!target) continue;
    const Vec4 v = sampleKeys(track.keys, t);
    switch (track.property) {
      case TrackProperty::LocalPosition:
        target->transform().setLocalPosition(Vec3(v));
        break;
      case TrackProperty::LocalScale:
        target->transform().setLocalScale(Vec3(v));
        break;
      case TrackProperty::Active:
        // Keys blend linearly here too, so between a 0 key and a 1 key the object switches
        // halfway.
        target->setActive(v.x >= 0.5f);
        break;
      case TrackProperty::Custom:
        if (track.apply) track.apply(*target, v);
        break;
    }
  }
}

}  // namespace eng
