/*
 * Passes a component's calls on to its object and the engine, which keeps the timers and routines,
 * and logs exceptions that escape a routine. transform(), engine() and the timer and routine calls
 * need an attached object.
 */
#include "engine/scene/component.h"

#include "engine/core/log.h"
#include "engine/scene/engine.h"
#include "engine/scene/object.h"

namespace eng {

Transform& Component::transform() const {
  return object_->transform();
}

Engine& Component::engine() const {
  return object_->engine();
}

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before attachment only the flag changes, as there is no engine to tell.
  if (object_) engine().onComponentEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && object_ && engine().isLive(*object_);
}

void Component::invoke(std::function<void()> action, double seconds) {
  engine().addInvocation(*this, std::move(action), seconds);
}

void Component::cancelInvokes() {
  engine().cancelInvocations(*this);
}

void Component::startRoutine(Routine routine) {
  engine().addRoutine(*this, std::move(routine));
}

void Component::stopAllRoutines() {
  engine().stopRoutines(*this);
}

void Routine::promise_type::unhandled_exception() {
  try {
    // Rethrowing gives access to the active exception's type and text; returning normally
    // afterwards ends the routine without passing the exception to whoever resumed it.
    throw;
  } catch (const std::exception& e) {
    Log::error(std::string("routine stopped by an exception: ") + e.what());
  } catch (...) {
    Log::error("routine stopped by an unknown exception");
  }
  wait = RoutineWait::None;
}

}  // namespace eng
