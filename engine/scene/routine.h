// Routines: C++ coroutines that a component starts and the frame driver
// resumes. A routine waits with
//   co_await eng::NextFrame{};          // after the next frame's steps
//   co_await eng::EndOfFrame{};         // after this frame's drawing
//   co_await eng::WaitUntil{[&]{...}};  // checked once per frame, after the steps
//   co_await eng::WaitSeconds{0.5};     // scaled game time
// stopAllRoutines() may be called from inside a routine of the same
// component (the "restart my routine" pattern): the calling routine runs on
// to its next wait and is never resumed after it.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
// The browser build's libc++ (LLVM 14) has the coroutine library only under
// std::experimental; the compiler finds it there.
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
#include <exception>
#include <functional>
#include <utility>

namespace eng {

enum class RoutineWait { None, NextFrame, EndOfFrame, Until, Seconds };

class Routine {
 public:
  struct promise_type {
    RoutineWait wait = RoutineWait::None;
    std::function<bool()> until;
    double seconds = 0.0;
    double resumeAt = 0.0;       // game time a Seconds wait ends
    long suspendedFrame = 0;     // frame of the last suspension
    bool running = false;        // on the call stack right now
    bool stopRequested = false;  // stopped while running: ends at its next wait
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&&) = delete;
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  /// Hands the coroutine to the scheduler.
  Handle release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = RoutineWait::NextFrame;
  }
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = RoutineWait::EndOfFrame;
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = RoutineWait::Until;
    h.promise().until = std::move(condition);
  }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = RoutineWait::Seconds;
    h.promise().seconds = seconds;
  }
  void await_resume() const noexcept {}
};

}  // namespace eng
