// The tweening library: timed changes of a value (float, integer, vector),
// of a transform (move, jump, scale, rotate), and sequences of tweens,
// intervals and callbacks.
//
// Timing: a tween made during a frame starts at that frame's tween update
// (after the components' updates) with no time elapsed, so steps at time 0
// (callbacks, zero-length tweens and intervals) run then; later updates
// advance it by the frame's scaled duration. Tweens of the manual update
// type ignore the frame updates and the time scale, and advance only when
// the game calls stepManual(dt) (a first step both starts and advances them).
//
// Stopping: kill(id) stops every top-level tween and sequence with that id
// without completing it: the value stays where it is and no completion runs.
// A tween whose target object is destroyed stops silently. Nothing else
// stops a sequence: its steps run even after whatever started it is gone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/tween/ease.h"

namespace eng {

class Engine;
class Transform;
class TweenManager;

enum class UpdateType { Normal, Manual };
enum class LoopType { Restart, Yoyo };

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  virtual ~Tween() = default;

  Tween& setId(std::string id) {
    id_ = std::move(id);
    return *this;
  }
  Tween& setEase(Ease ease) {
    ease_ = ease;
    return *this;
  }
  /// Runs once when the tween reaches its end (not when it is killed).
  Tween& onComplete(std::function<void()> fn) {
    onComplete_ = std::move(fn);
    return *this;
  }
  /// Runs after every change of the value.
  Tween& onUpdate(std::function<void()> fn) {
    onUpdate_ = std::move(fn);
    return *this;
  }
  Tween& setUpdate(UpdateType type) {
    update_ = type;
    return *this;
  }
  /// Plays `loops` times (-1: for ever); Yoyo plays every other loop backwards.
  Tween& setLoops(int loops, LoopType type = LoopType::Restart) {
    loops_ = loops == 0 ? 1 : loops;
    loopType_ = type;
    return *this;
  }
  /// Ties the tween to an object or component: once that is destroyed the
  /// tween stops without touching anything.
  Tween& setTarget(const Identity* target) {
    target_ = RefBase(target);
    hasTarget_ = target != nullptr;
    return *this;
  }

  const std::string& id() const { return id_; }
  /// Seconds of one loop.
  float duration() const { return static_cast<float>(duration_); }
  double elapsed() const { return elapsed_; }
  bool isActive() const { return active_; }
  bool isComplete() const { return complete_; }
  UpdateType updateType() const { return update_; }
  /// Stops the tween; with `complete` it first jumps to its end and completes.
  void kill(bool complete = false);

 protected:
  explicit Tween(float duration)
      : duration_(duration < 0.0f ? 0.0 : static_cast<double>(duration)) {}
  /// Captures start values; runs once, at the first update.
  virtual void startUp() {}
  /// Applies eased progress `eased` of the current loop.
  virtual void applyProgress(float eased) {}
  /// Brings everything to local time `t` (seconds since start, clamped to the total).
  virtual void render(double t);
  double totalDuration() const;

  friend class TweenManager;
  friend class Sequence;
  /// Moves to local time `t`. Returns true once the tween is finished or dead.
  bool seek(double t);
  bool advance(double dt) { return seek(elapsed_ + dt); }
  bool targetAlive() const { return !hasTarget_ || target_.resolveIdentity() != nullptr; }

  std::string id_;
  Ease ease_ = Ease::OutQuad;
  double duration_;
  double elapsed_ = 0.0;  // double: frame times add up without drift
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  UpdateType update_ = UpdateType::Normal;
  RefBase target_;
  bool hasTarget_ = false;
  bool started_ = false;
  bool active_ = true;
  bool complete_ = false;
  bool fresh_ = true;  // not yet seen by an update
  bool inSequence_ = false;
  std::function<void()> onComplete_;
  std::function<void()> onUpdate_;
};

/// A tween of any value that can be interpolated.
template <class T>
class ValueTween : public Tween {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(T)>;
  ValueTween(Getter get, Setter set, T end, float duration)
      : Tween(duration), get_(std::move(get)), set_(std::move(set)), end_(end) {}

 protected:
  void startUp() override { start_ = get_(); }
  void applyProgress(float eased) override { set_(start_ + (end_ - start_) * eased); }

  Getter get_;
  Setter set_;
  T start_{};
  T end_;
};

/// Steps through whole values, rounding the eased value.
class IntTween : public Tween {
 public:
  IntTween(std::function<int()> get, std::function<void(int)> set, int end, float duration)
      : Tween(duration), get_(std::move(get)), set_(std::move(set)), end_(end) {}

 protected:
  void startUp() override { start_ = get_(); }
  void applyProgress(float eased) override;

  std::function<int()> get_;
  std::function<void(int)> set_;
  int start_ = 0;
  int end_;
};

/// Moves along `jumps` arcs to a target: progress along the line follows the
/// ease, and each jump adds a parabola of height `power` peaking at its middle.
class JumpTween : public Tween {
 public:
  JumpTween(Transform& target, Vec3 end, float power, int jumps, float duration);

 protected:
  void startUp() override;
  void applyProgress(float eased) override;

  Transform* transform_;
  Vec3 start_{0.0f};
  Vec3 end_;
  float power_;
  int jumps_;
};

class Sequence : public Tween {
 public:
  Sequence() : Tween(0.0f) { ease_ = Ease::Linear; }
  /// Appends a tween made by the manager; it now plays inside this sequence.
  Sequence& append(Tween& tween);
  Sequence& appendInterval(float seconds);
  Sequence& appendCallback(std::function<void()> fn);
  /// Puts a callback at `atSeconds` from the start (the length grows to fit).
  Sequence& insertCallback(float atSeconds, std::function<void()> fn);

 protected:
  void render(double t) override;

 private:
  struct Step {
    double at;
    std::shared_ptr<Tween> tween;
    std::function<void()> callback;
    bool done = false;
  };
  std::vector<Step> steps_;
};

class TweenManager {
 public:
  explicit TweenManager(Engine& engine);
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;
  /// The manager of `engine` (made on first use).
  static TweenManager& of(Engine& engine);

  ValueTween<float>& to(std::function<float()> get, std::function<void(float)> set, float end,
                        float duration);
  IntTween& toInt(std::function<int()> get, std::function<void(int)> set, int end, float duration);
  ValueTween<Vec3>& toVec3(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end,
                           float duration);
  /// Straight move of the world position.
  Tween& move(Transform& target, Vec3 end, float duration);
  Tween& localMove(Transform& target, Vec3 end, float duration);
  Tween& jump(Transform& target, Vec3 end, float power, int jumps, float duration);
  /// Local scale.
  Tween& scale(Transform& target, Vec3 end, float duration);
  /// Local Euler angles in degrees.
  Tween& localRotate(Transform& target, Vec3 endDegrees, float duration);
  Sequence& sequence();

  /// Stops every top-level tween and sequence with `id`; returns how many.
  int kill(const std::string& id, bool complete = false);
  /// Number of running top-level tweens with `id`.
  int countWithId(const std::string& id) const;
  /// Advances the manual tweens by `seconds`, ignoring the time scale.
  void stepManual(double seconds);
  /// Advances the normal tweens by `seconds` (the frame hook does this).
  void update(double seconds);
  int activeCount() const;

 private:
  template <class T>
  T& add(std::shared_ptr<T> tween) {
    T& ref = *tween;
    (updating_ ? added_ : tweens_).push_back(std::move(tween));
    return ref;
  }
  void run(UpdateType type, double seconds);

  Engine& engine_;
  int hookId_;
  std::vector<std::shared_ptr<Tween>> tweens_;
  std::vector<std::shared_ptr<Tween>> added_;
  bool updating_ = false;
};

}  // namespace eng
