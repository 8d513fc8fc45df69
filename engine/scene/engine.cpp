// The engine context and the frame driver: construction and shutdown, the
// frame (fixed steps, component passes, hooks), delayed invocations and routines.
#include "engine/scene/engine.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/platform/files.h"

namespace eng {

Engine* Engine::current_ = nullptr;

Engine::Engine(EngineConfig config)
    : previous_(current_),
      readOnly_(config.readOnly),
      beside_(config.beside),
      dataFolder_(config.dataFolder.empty() ? eng::dataFolder() : config.dataFolder),
      prefs_(std::make_unique<Preferences>(dataFolder_ / "prefs.json", config.readOnly)),
      resources_(*this),
      scenes_(std::make_unique<SceneManager>(*this)) {
  resources_.setContentFolder(config.contentFolder.empty() ? defaultContentFolder()
                                                           : config.contentFolder);
  if (!beside_) current_ = this;
}

Engine::~Engine() {
  scenes_->unloadAll();
  services_.clear();
  while (!serviceOrder_.empty()) serviceOrder_.pop_back();
  for (Running& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  prefs_->save();
  if (!beside_) current_ = previous_;
}

// ---------------------------------------------------------------- frame

void Engine::run(int frames, double unscaledSeconds) {
  for (int i = 0; i < frames; ++i) step(unscaledSeconds);
}

void Engine::step(double unscaledSeconds) {
  inFrame_ = true;
  mainThread_.drain();
  scenes_->processPending();
  runStarts();
  runHooks(FramePhase::EarlyUpdate);

  // One rule: the frame adds its scaled duration, capped, and the fixed
  // steps cover what it added.
  const double scaled = std::max(0.0, unscaledSeconds) * std::max(0.0, time_.timeScale);
  time_.unscaledDeltaTime = unscaledSeconds;
  time_.unscaledTime += unscaledSeconds;
  time_.deltaTime = std::min(scaled, time_.maximumDeltaTime);
  time_.time += time_.deltaTime;

  fixedAccumulator_ += time_.deltaTime;
  while (time_.fixedDeltaTime > 0.0 && fixedAccumulator_ + 1e-9 >= time_.fixedDeltaTime) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    time_.inFixedStep = true;
    time_.fixedTime += time_.fixedDeltaTime;
    runComponentPass(&Component::fixedUpdate);
    runHooks(FramePhase::FixedStep);
    time_.inFixedStep = false;
  }

  runStarts();
  runComponentPass(&Component::update);
  runInvocations();
  resumeRoutines(false);
  runHooks(FramePhase::AfterUpdate);
  runHooks(FramePhase::Animation);
  runComponentPass(&Component::lateUpdate);
  runHooks(FramePhase::Render);
  resumeRoutines(true);
  scenes_->processDeferredLoads();
  runDeferredDestruction();
  prefs_->saveIfDue(time_.unscaledTime);
  input_.endFrame();
  ++time_.frameCount;
  inFrame_ = false;
}

void Engine::runComponentPass(PassHook hook) {
  const std::uint64_t pass = ++passStamp_;
  ++iteratingUpdating_;
  // The size is read again each step: a component enabled or activated again
  // by an earlier one is appended and still takes this pass (once: the stamp).
  for (size_t i = 0; i < updating_.size(); ++i) {
    Component* c = updating_[i];
    if (!c || !c->started_ || c->lastPass_ == pass) continue;
    c->lastPass_ = pass;
    (c->*hook)();
  }
  --iteratingUpdating_;
  compactUpdating();
}

int Engine::addHook(FramePhase phase, std::function<void()> hook) {
  const int id = nextHookId_++;
  hooks_.push_back({id, phase, std::move(hook)});
  return id;
}

void Engine::removeHook(int id) {
  for (Hook& h : hooks_)
    if (h.id == id) h.fn = nullptr;
}

void Engine::runHooks(FramePhase phase) {
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (hooks_[i].phase == phase && hooks_[i].fn) {
      auto fn = hooks_[i].fn;  // a hook may add hooks
      fn();
    }
  std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

void Engine::runStarts() {
  std::vector<Ref<Component>> batch;
  batch.swap(pendingStarts_);
  for (const Ref<Component>& ref : batch) {
    Component* c = ref.get();
    if (!c || c->started_) continue;
    if (!c->enableCalled_) {
      continue;  // disabled again before its start; enabling queues it anew
    }
    c->started_ = true;
    c->start();
  }
}

void Engine::compactUpdating() {
  if (updatingHoles_ == 0 || iteratingUpdating_) return;
  std::erase(updating_, nullptr);
  for (size_t i = 0; i < updating_.size(); ++i) updating_[i]->updateSlot_ = static_cast<int>(i);
  updatingHoles_ = 0;
}

int Engine::updatingCount() const {
  return static_cast<int>(updating_.size()) - updatingHoles_;
}

void Engine::addInvocation(Component& owner, std::function<void()> action, double seconds) {
  invocations_.push_back(
      {Ref<Component>(&owner), time_.time + std::max(0.0, seconds), std::move(action)});
}

void Engine::cancelInvocations(const Component& owner) {
  for (auto* list : {&invocations_, &dueInvocations_})
    for (Invocation& inv : *list)
      if (inv.owner.get() == &owner) inv.action = nullptr;
}

void Engine::runInvocations() {
  // Due ones move to this frame's list and are cleared here: what a moved-from
  // std::function holds is up to the library (libc++ may leave a callable).
  for (Invocation& inv : invocations_)
    if (inv.action && inv.at <= time_.time + 1e-9) {
      dueInvocations_.push_back(std::move(inv));
      inv.action = nullptr;
    }
  std::erase_if(invocations_, [](const Invocation& inv) { return !inv.action; });
  std::stable_sort(dueInvocations_.begin(), dueInvocations_.end(),
                   [](const Invocation& a, const Invocation& b) { return a.at < b.at; });
  // An invocation may cancel the others of its component, including ones due now.
  for (size_t i = 0; i < dueInvocations_.size(); ++i) {
    if (!dueInvocations_[i].action || !dueInvocations_[i].owner) continue;
    const std::function<void()> action = std::move(dueInvocations_[i].action);
    dueInvocations_[i].action = nullptr;
    action();
  }
  dueInvocations_.clear();
}

// ---------------------------------------------------------------- routines

void Engine::addRoutine(Component& owner, Routine routine) {
  Running r{Ref<Component>(&owner), routine.release()};
  if (!r.handle) return;
  if (resumeOne(r)) routines_.push_back(r);
}

bool Engine::resumeOne(Running& r) {
  auto& p = r.handle.promise();
  p.running = true;
  resuming_.push_back(r);
  r.handle.resume();
  resuming_.pop_back();
  p.running = false;
  if (r.handle.done() || p.stopRequested) {
    r.handle.destroy();
    r.handle = {};
    return false;
  }
  if (p.wait == RoutineWait::Seconds) p.resumeAt = time_.time + p.seconds;
  p.suspendedFrame = time_.frameCount;
  return true;
}

void Engine::stopRoutines(const Component& owner) {
  // A routine on the call stack cannot be freed under itself: it is marked
  // and ends when it next waits.
  for (Running& r : resuming_)
    if (r.owner.get() == &owner) r.handle.promise().stopRequested = true;
  for (Running& r : routines_)
    if (r.handle && r.owner.get() == &owner) {
      if (r.handle.promise().running) {
        r.handle.promise().stopRequested = true;
      } else {
        r.handle.destroy();
        r.handle = {};
      }
    }
}

void Engine::resumeRoutines(bool endOfFrame) {
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    Running r = routines_[i];
    if (!r.handle) continue;
    Component* owner = r.owner.get();
    if (!owner || !isLive(owner->object())) {
      r.handle.destroy();
      routines_[i].handle = {};
      continue;
    }
    auto& p = r.handle.promise();
    if (p.running) continue;  // resumed further up the stack
    bool go = false;
    switch (p.wait) {
      case RoutineWait::EndOfFrame:
        go = endOfFrame;
        break;
      case RoutineWait::NextFrame:
        go = !endOfFrame && p.suspendedFrame < time_.frameCount;
        break;
      case RoutineWait::Until:
        go = !endOfFrame && p.suspendedFrame < time_.frameCount && p.until && p.until();
        break;
      case RoutineWait::Seconds:
        go = !endOfFrame && time_.time + 1e-9 >= p.resumeAt;
        break;
      case RoutineWait::None:
        go = true;
        break;
    }
    if (!go) continue;
    if (!resumeOne(r)) routines_[i].handle = {};
  }
  std::erase_if(routines_, [](const Running& r) { return !r.handle; });
}

}  // namespace eng
