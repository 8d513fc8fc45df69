// Animation state machines. Content defines the states of an Animator in
// code or data: a name, a length, looping or not, named events at given
// times, and tracks that change the object (or a child found by path)
// while the state plays: local position, local scale, activation, or any
// value through a setter the content supplies (a colour, an alpha).
// Triggers move from one state to another along transitions; a state that
// ends can move on by itself. Play a state by name from a normalized time.
// An animator enabled again (its object shown again) starts over from its
// default state with no trigger pending.
//
// Events call handleAnimationEvent on every AnimationEventReceiver among
// the components of the animator's object (or of the object the event
// names), once each time the playhead passes the event's time.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace eng {

class Object;

/// Implemented by components that take animation events.
class AnimationEventReceiver {
 public:
  virtual ~AnimationEventReceiver() = default;
  virtual void handleAnimationEvent(const std::string& function) = 0;
};

struct AnimationKey {
  float time;  ///< seconds from the state's start
  Vec4 value;  ///< xyz for vectors, x for scalars and activation (>= 0.5 is active)
};

enum class TrackProperty { LocalPosition, LocalScale, Active, Custom };

struct AnimationTrack {
  std::string path;  ///< child path from the animator's object; empty for the object itself
  TrackProperty property = TrackProperty::LocalPosition;
  std::vector<AnimationKey> keys;  ///< in time order; values between keys are linear
  /// For Custom tracks: applies the sampled value to the target object.
  std::function<void(Object&, const Vec4&)> apply;
};

struct AnimationEventDef {
  float time;            ///< seconds from the state's start
  std::string function;  ///< the name handed to the receivers
  std::string
      receiverPath;  ///< child path of the receiving object; empty for the animator's object
};

struct AnimationStateDef {
  std::string name;
  float length = 1.0f;  ///< seconds
  bool loop = false;
  std::vector<AnimationEventDef> events;
  std::vector<AnimationTrack> tracks;
  /// State to move to when a non-looping state reaches its end ("" = stay).
  std::string next;
};

struct AnimationTransition {
  std::string from;  ///< a state name, or "Any"
  std::string trigger;
  std::string to;
};

class Animator : public Behaviour<Animator> {
 public:
  std::vector<AnimationStateDef> states;
  std::vector<AnimationTransition> transitions;
  std::string defaultState;  ///< played at start when set
  float speed = 1.0f;        ///< playback rate (1: as authored)

  /// Plays `state` from `normalizedTime` (0..1). Unknown names are logged and ignored.
  void play(const std::string& state, int layer = 0, float normalizedTime = 0.0f);
  void setTrigger(const std::string& trigger);
  void resetTrigger(const std::string& trigger);
  const std::string& currentState() const { return current_; }
  /// Seconds into the current state.
  float stateTime() const { return time_; }
  bool isPlaying() const { return !current_.empty() && !finished_; }
  /// Advances by `seconds` (the engine's animation phase does this each frame).
  void advance(float seconds);

 protected:
  void onEnable() override;
  void onDisable() override;
  void start() override;

 private:
  const AnimationStateDef* find(const std::string& name) const;
  void enter(const AnimationStateDef& state, float atSeconds);
  void sample(const AnimationStateDef& state, float t);
  void fireEvents(const AnimationStateDef& state, float from, float to);
  bool takeTransition();

  std::string current_;
  float time_ = 0.0f;
  bool finished_ = false;
  std::set<std::string> triggers_;
  int hookId_ = 0;
  NotCopied<bool> wasStarted_;  // a clone starts afresh
};

}  // namespace eng
